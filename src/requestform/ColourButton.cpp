/*
 * Keeps the button's own colour apart from its palette, so that BackColor gives back exactly the
 * colour set and falls back to the palette's button colour once the stored one is invalid.
 */
#include "ColourButton.h"

#include <QPalette>

namespace lab {

ColourButton::ColourButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QColor ColourButton::BackColor() const {
    return m_backColor.isValid() ? m_backColor : palette().color(QPalette::Button);
}

void ColourButton::setBackColor(const QColor& colour) {
    if (!colour.isValid()) {
        resetBackColor();
        return;
    }
    m_backColor = colour;
    QPalette p = palette();
    p.setColor(QPalette::Button, colour);
    setPalette(p);
}

void ColourButton::resetBackColor() {
    m_backColor = QColor();
    // An empty palette inherits every colour again.
    setPalette(QPalette());
}

} // namespace lab
