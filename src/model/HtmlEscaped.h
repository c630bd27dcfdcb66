#pragma once

#include <QString>

// "&", "<", ">" and the double quote as entities, in that order (so no entity is escaped twice);
// single quotes stay. Used for quoted plain text in outgoing mail and for plain-text message pages.
QString htmlEscaped(const QString &text);
