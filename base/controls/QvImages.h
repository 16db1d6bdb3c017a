#pragma once
// What a control of the kit needs of an image list: the size of its images,
// their number and each image. The image list of the kit implements it.
#include <QPixmap>
#include <QSize>

class IQvImageList {
public:
    virtual ~IQvImageList() = default;
    virtual QSize ImageSize() const = 0;
    virtual int ImageCount() const = 0;
    // A null pixmap for an index out of range.
    virtual QPixmap Image(int index) const = 0;
};
