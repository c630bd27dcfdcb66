#pragma once

#include <Qt>

// Every list model's roles, in one place so delegates and tests name them alike.
namespace Roles {
enum : int {
    Id = Qt::UserRole + 1, // the row's stable key (QString)
    ObjectName,            // the row's accessibility identifier (QString)
};
} // namespace Roles
