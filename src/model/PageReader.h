#pragma once

#include "Page.h"

#include <QByteArray>

#include <optional>

// Reads a cached list's file straight into its rows, without building a JSON document first:
// for a long list that document is four times the file and most of the time of the start. It
// takes only the shape the list writer writes; anything else (a file written by hand, a missing or
// mistyped field, a duplicate key, bad UTF-8, a broken file) gives nullopt, and the caller reads
// the file with the checked reader, which names what is wrong.
std::optional<Page> readCachedPage(const QByteArray &bytes);
