#pragma once

#include <QLabel>

// Plain text of the settings forms in one of the form's tones, resolved from the appearance now
// and after every theme change.
class SettingsLabel : public QLabel
{
    Q_OBJECT
public:
    enum class Tone { Primary, Secondary, Accent, Destructive };

    SettingsLabel(const QString &text, Tone tone, qreal pixelSize, QWidget *parent = nullptr);

    void setTone(Tone tone);
    Tone tone() const { return m_tone; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTone();

    Tone m_tone;
};
