/*
 * Keeps a window's place across sessions through its parameters object: saving copies the frame's
 * rectangle into the bounds before writing the parameters, and loading reads the parameters before
 * moving the frame.
 */
#include "core/WorkspaceForm.h"

#include "base/Carrier.h"
#include "core/WindowHelpers.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"

void TWorkspaceFormParams::DefineProperties(TFiler& filer)
{
    filer.DefineBinaryProperty(
        "Bounds",
        [this](TStream& s) {
            // The size is tested first, so a block of any other length raises before it touches
            // Bounds.
            if (s.GetSize() != 16)
                throw EReadError("Bounds of a workspace window must be 16 bytes");
            s.ReadBuffer(Bounds, 16);
        },
        [this](TStream& s) { s.WriteBuffer(Bounds, 16); }, true);
}

TWorkspaceForm::TWorkspaceForm(QWidget* owner) : QWidget(owner) { setFont(QFont("Tahoma", 8)); }

TWorkspaceForm::~TWorkspaceForm() = default;

void TWorkspaceForm::GetWindowClassName(std::string& name) { name = metaObject()->className(); }

void TWorkspaceForm::LoadFromStream(TStream& stream)
{
    ReadPersistent(stream, &FParams);
    const int32_t* b = FParams.Bounds;
    WindowFrame(this)->setGeometry(b[0], b[1], b[2] - b[0], b[3] - b[1]);
}

void TWorkspaceForm::SaveToStream(TStream& stream)
{
    const QRect r = WindowFrame(this)->geometry();
    FParams.Bounds[0] = r.left();
    FParams.Bounds[1] = r.top();
    // The right edge is exclusive, unlike QRect::right(): left 10 and width 200 store 210, and
    // loading takes 210 - 10 = 200 again.
    FParams.Bounds[2] = r.left() + r.width();
    FParams.Bounds[3] = r.top() + r.height();
    WritePersistent(stream, &FParams);
}
