/*
 * Paints the list's small images in code and hands them out as pixmaps or icons. A request for an
 * icon goes through pixmap(), which calls draw() the first time a key is seen; both results stay
 * in static caches indexed by the key's number. QPixmap needs a running GUI application, so the
 * first request must come after that exists. name() and fromName() translate keys to text and
 * back.
 */
#include "ImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace lab {

namespace {

constexpr int kSize = 16;

QPixmap draw(ImageList1::Key key) {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    // Returns before a painter is opened: both keys are just the transparent square.
    if (key == ImageList1::Key::Blank || key == ImageList1::Key::None)
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (key) {
    case ImageList1::Key::ArrowDown:
    case ImageList1::Key::ArrowUp: {
        QPainterPath path;
        if (key == ImageList1::Key::ArrowUp) {
            path.moveTo(8, 4);
            path.lineTo(13, 11);
            path.lineTo(3, 11);
        } else {
            path.moveTo(3, 5);
            path.lineTo(13, 5);
            path.lineTo(8, 12);
        }
        path.closeSubpath();
        p.fillPath(path, QColor(64, 64, 64));
        break;
    }
    case ImageList1::Key::Out:
    case ImageList1::Key::In:
    case ImageList1::Key::Cash: {
        const QColor c = ImageList1::dotColour(key);
        p.setPen(QPen(c.darker(150), 1));
        p.setBrush(c);
        // The dot spans 3.5 to 12.5 on both axes, which centres it on 8, the middle of the
        // 16-pixel square.
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        break;
    }
    default:
        break;
    }
    return pm;
}

} // namespace

QColor ImageList1::dotColour(Key key) {
    switch (key) {
    case Key::Out:
        return QColor(112, 160, 168); // grey-cyan
    case Key::In:
        return QColor(255, 176, 0); // amber
    case Key::Cash:
        return QColor(220, 30, 30); // red
    default:
        return QColor(Qt::transparent);
    }
}

QPixmap ImageList1::pixmap(Key key) {
    // The size must cover the highest Key value, now Cash at 6; a new key needs larger arrays here
    // and in icon().
    static std::array<QPixmap, 7> cache;
    static std::array<bool, 7> made{};
    const auto i = static_cast<std::size_t>(key);
    if (!made[i]) {
        cache[i] = draw(key);
        made[i] = true;
    }
    return cache[i];
}

QIcon ImageList1::icon(Key key) {
    static std::array<QIcon, 7> cache;
    const auto i = static_cast<std::size_t>(key);
    // None is never filled in, so its slot stays a null icon, whereas Blank gets a real but
    // transparent one.
    if (key != Key::None && cache[i].isNull())
        cache[i] = QIcon(pixmap(key));
    return cache[i];
}

QString ImageList1::name(Key key) {
    switch (key) {
    case Key::ArrowDown:
        return QStringLiteral("ArrowDown");
    case Key::ArrowUp:
        return QStringLiteral("ArrowUp");
    case Key::Blank:
        return QStringLiteral("Blank");
    case Key::Out:
        return QStringLiteral("Out");
    case Key::In:
        return QStringLiteral("In");
    case Key::Cash:
        return QStringLiteral("Cash");
    case Key::None:
        break;
    }
    return QString();
}

// The match is case-sensitive, and text that fits no key gives None. A new key has to be added to
// this list as well as to name().
ImageList1::Key ImageList1::fromName(const QString& name) {
    for (Key k : {Key::ArrowDown, Key::ArrowUp, Key::Blank, Key::Out, Key::In, Key::Cash})
        if (ImageList1::name(k) == name)
            return k;
    return Key::None;
}

} // namespace lab
