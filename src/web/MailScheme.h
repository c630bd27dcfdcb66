#pragma once

#include <QString>

// The private URL scheme message documents are served under ("zorvel-message:<id>"). Documents go
// through a scheme handler rather than setHtml, which refuses pages above 2 MB.
namespace MailScheme {
inline constexpr char name[] = "zorvel-message";
}

// Registers the scheme with QtWebEngine, once: before the application object exists, or later but
// before the first web engine object is made.
void registerMailScheme();
