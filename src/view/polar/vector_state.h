#pragma once
// Qt's fill routines (QImage::fill, a fillRect into an image) return with the upper halves of
// the vector registers still in use. Until they are cleared, every SSE instruction the compiler
// emitted for plain double arithmetic pays for them: a 7200-point scan replotted right after
// such a fill took a third longer, most of it in the transform of its samples. Clearing
// them costs a few cycles; it does nothing on processors without AVX.
void clearUpperVectorState();
