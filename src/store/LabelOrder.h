#pragma once

struct MailLabel;

// The one order of an account's labels: standard mailboxes in a fixed sequence (the client's
// snooze label beside Important), inbox categories, the user's labels by name, other system
// labels last. Applied when labels are stored; the sidebar shows that stored order.
int labelRank(const MailLabel &label);
// Strict weak order for std::sort: lower rank first, equal ranks by localized numeric name order.
bool labelOrder(const MailLabel &a, const MailLabel &b);
