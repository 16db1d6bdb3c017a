/*
 * Reads a page class's settings from its Qt class information, so no page need exist, and reports
 * the scroll state on each resize.
 */
#include "core/DataFrame.h"

#include <QFont>
#include <QMetaClassInfo>
#include <QMetaObject>

namespace {

// The lookup includes base classes, so a page class inherits entries it does not declare itself.
QString ClassInfo(const QMetaObject& pageClass, const char* name)
{
    const int i = pageClass.indexOfClassInfo(name);
    return i < 0 ? QString() : QString::fromUtf8(pageClass.classInfo(i).value());
}

} // namespace

// A null or non-widget owner casts to nullptr, leaving the frame without a parent.
TDataFrame::TDataFrame(QObject* owner) : QFrame(qobject_cast<QWidget*>(owner)) { setFont(QFont("Tahoma", 8)); }

TDataFrame::~TDataFrame() = default;

QString TDataFrame::GetCaption(const QMetaObject& pageClass)
{
    const QString caption = ClassInfo(pageClass, "Caption");
    return caption.isEmpty() ? QString::fromUtf8(pageClass.className()) : caption;
}

// Only the exact text "false" turns this off; a missing entry or "False" counts as true.
bool TDataFrame::HasPages(const QMetaObject& pageClass) { return ClassInfo(pageClass, "HasPages") != "false"; }

bool TDataFrame::HasScrollBar(const QMetaObject& pageClass)
{
    return ClassInfo(pageClass, "HasScrollBar") != "false";
}

QString TDataFrame::GetIconName(const QMetaObject& pageClass) { return ClassInfo(pageClass, "Icon"); }

void TDataFrame::DoScrollInfo()
{
    if (!OnScrollInfo)
        return;
    TDataFrameScrollInfo info;
    GetScrollInfo(info);
    OnScrollInfo(this, info);
}

void TDataFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    DoScrollInfo();
}
