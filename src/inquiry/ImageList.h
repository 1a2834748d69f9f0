#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace lab {

// The window's image list `ImageList1`: 16 x 16 images drawn once at first use.
//   "ArrowDown"  a filled triangle pointing down (header of a descending sort)
//   "ArrowUp"    a filled triangle pointing up (header of an ascending sort)
//   "Blank"      fully transparent (headers of the other columns)
//   "Out", "In", "Cash"  the row icons: grey-cyan, amber and red dots
class ImageList1 {
public:
    enum class Key : unsigned char { None = 0, ArrowDown, ArrowUp, Blank, Out, In, Cash };

    static QPixmap pixmap(Key key);
    static QIcon icon(Key key);
    static QString name(Key key);
    static Key fromName(const QString& name);
    static QColor dotColour(Key key);
};

} // namespace lab
