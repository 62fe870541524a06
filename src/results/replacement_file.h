#pragma once
// Files the results library writes whole (the Excel workbooks): the new content goes into a file
// of its own beside the one it replaces, and takes that file's place in one rename once it is
// complete and on the disk. A write that fails part way (a full disk, a medium gone) leaves what
// was there before as it was, and no half-written file under the target's name.
//
// Used from one thread at a time.

#include <QString>

class ReplacementFile {
 public:
  // Makes an empty file beside the target (through its links, so that a link keeps pointing at
  // the new content), with the mode of the file it replaces or that of a new file.
  explicit ReplacementFile(const QString &target);
  // Removes the new file unless it took the target's place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile &) = delete;
  ReplacementFile &operator=(const ReplacementFile &) = delete;

  // False when the new file could not be made (also when the target's links go round in a
  // loop); errorText() says why.
  bool isValid() const { return !m_path.isEmpty(); }
  // The new file, to be written by name.
  QString path() const { return m_path; }
  // Puts the new file, once written and closed, on the disk and in the target's place. False
  // with errorText() when it could not; the new file is removed then and the target untouched.
  bool commit();
  // Removes the new file; the target stays as it was.
  void discard();
  // The system's reason for the last failure ("No space left on device").
  QString errorText() const { return m_error; }

 private:
  QString m_target;  // through its links
  QString m_path;
  QString m_error;
};
