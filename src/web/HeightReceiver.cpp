#include "HeightReceiver.h"

#include <cmath>

void HeightReceiver::post(const QJsonValue &message)
{
    // JSON carries integers and floating-point numbers alike as doubles.
    if (!message.isDouble())
        return;
    const double value = message.toDouble();
    if (!std::isfinite(value) || value < 0 || std::abs(value - m_height) <= 1)
        return;
    m_height = value;
    emit heightChanged(m_height);
}
