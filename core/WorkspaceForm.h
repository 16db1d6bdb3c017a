#pragma once
// The base of the workspace windows that keep only their bounds in the
// workspace file besides their own data: the form lives in an MDI child of
// the main window, and its state in a workspace file is a parameters object
// holding the frame's bounds (the 16-byte binary property "Bounds": Left,
// Top, Right, Bottom), then whatever the derived window appends.
#include "core/WindowIntf.h"
#include "platform/Persistent.h"

#include <QWidget>
#include <cstdint>

class TWorkspaceFormParams : public TPersistent {
    Q_OBJECT
public:
    using TPersistent::TPersistent;
    // Left, Top, Right, Bottom in the main window's client area.
    int32_t Bounds[4] = {};
    void DefineProperties(TFiler& filer) override;
};

class TWorkspaceForm : public QWidget, public IWorkspaceWindow {
    Q_OBJECT
public:
    explicit TWorkspaceForm(QWidget* owner = nullptr);
    ~TWorkspaceForm() override;

    // IWorkspaceWindow. The class name is the derived class's own.
    void GetWindowClassName(std::string& name) override;
    // Reads the parameters, then sets the frame's bounds; derived windows
    // call it first and then read their own data.
    void LoadFromStream(TStream& stream) override;
    // Stores the frame's bounds, then writes the parameters.
    void SaveToStream(TStream& stream) override;
    void AfterLoad() override {}

    TWorkspaceFormParams& Params() { return FParams; }

private:
    TWorkspaceFormParams FParams;
};
