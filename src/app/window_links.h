#pragma once
// The web pages the Links and Help menus open. The addresses are the program's own neutral ones
// (the reserved ".example" domain), to be replaced by the maker's when it publishes them.

#include <QVector>

struct WebLink {
  const char *title;    // menu text, a source text in the context OrvixMainWindow
  const char *address;  // the page
};

// In menu order: home page, library repository, ROS driver repository, documents, USB driver.
const QVector<WebLink> &windowLinks();

// The library's source archive (a zip download) that Help > Get the SDK source > GitHub opens.
const char *sdkSourceArchiveAddress();
