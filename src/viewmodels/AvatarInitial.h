#pragma once

#include <QString>

#include <optional>

// The one letter shown for a sender without a logo: the first letter or number of the display
// name, or of the address when the name is empty or is itself an address (the domain's when the
// local part names a function such as "noreply"); "?" when there is none. Upper-cased, so it may
// be more than one character ("ß" gives "SS").
QString avatarInitial(const QString &name, const std::optional<QString> &address);
