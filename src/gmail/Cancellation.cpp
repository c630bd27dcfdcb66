/*
 * Latches a stop request and announces it only once.
 */
#include "Cancellation.h"

void Cancellation::cancel()
{
    if (m_cancelled)
        return;
    // Set before emitting, so a slot calling cancel() again emits nothing.
    m_cancelled = true;
    emit cancelled();
}
