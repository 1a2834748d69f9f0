#pragma once

#include <QColor>
#include <QPushButton>

namespace lab {

// A push button whose background colour can be set and read back. The colour is kept as the
// button's state (the request form reads it to know which print state the button shows) and
// painted through the button's palette.
class ColourButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor RESET resetBackColor)
public:
    explicit ColourButton(const QString& text, QWidget* parent = nullptr);

    // The colour set, or the normal button colour when none is.
    QColor BackColor() const;
    void setBackColor(const QColor& colour);
    // Back to the normal button colour of the style.
    void resetBackColor();
    bool hasNormalColour() const { return !m_backColor.isValid(); }

private:
    QColor m_backColor; // invalid: the normal colour
};

} // namespace lab
