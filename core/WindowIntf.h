#pragma once
// The interfaces through which the main window and the workspace talk to
// windows of every kind without knowing their classes. They live inside the
// program only: a window class inherits the interfaces it offers beside its
// Qt base, and a caller asks for one with FormSupports<I>(form), which is the
// capability query. Each interface keeps its identifier for the places that
// name it. Methods are in their fixed order.
#include "platform/Guid.h"

#include <string>

class QObject;
class QPainter;
class TStream;
class TSymbol;
class TSymbols;
class TGridColorScheme;
class TChartColorScheme;
class TQvPageSettings;

// A window that is kept in a workspace and saved with it.
class IWorkspaceWindow {
public:
    static constexpr TGUID IID = {0x804FDAA1, 0xC186, 0x4124, {0xA7, 0xD3, 0x7F, 0xB6, 0xA0, 0x2B, 0xF5, 0x4C}};
    // The name the window's class is registered under
    // (RegisterWorkspaceWindowClass).
    virtual void GetWindowClassName(std::string& name) = 0;
    virtual bool IsModified() = 0;
    // Reads the window's settings and leaves the stream just after them.
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void ClearModified() = 0;
    // Called once on every window of a workspace after the whole file is read.
    virtual void AfterLoad() = 0;

protected:
    ~IWorkspaceWindow() = default;
};

class IGridColorSchemeForm {
public:
    static constexpr TGUID IID = {0x804FDAA1, 0xC186, 0x4124, {0xA7, 0xD3, 0x7F, 0xB6, 0xA0, 0x2B, 0xF5, 0x4B}};
    // Copies the window's scheme into scheme.
    virtual void GetColorScheme(TGridColorScheme& scheme) = 0;
    virtual bool HasGridColorScheme() = 0;
    // Copies scheme in and repaints.
    virtual void SetColorScheme(const TGridColorScheme& scheme) = 0;
    // The value name of the window's default scheme (its class name).
    virtual void GetDefaultsKey(std::string& key) = 0;

protected:
    ~IGridColorSchemeForm() = default;
};

class ISymbolSource {
public:
    static constexpr TGUID IID = {0x804FDAA1, 0xC186, 0x4124, {0xA7, 0xD3, 0x7F, 0xB6, 0xA0, 0x2B, 0xF5, 0x4D}};
    virtual int GetSelectedSymbolCount() = 0;
    virtual void GetSelectedSymbols(TSymbols& symbols) = 0;

protected:
    ~ISymbolSource() = default;
};

class ISymbolListWindow {
public:
    static constexpr TGUID IID = {0x804FDAA1, 0xC186, 0x4124, {0xA7, 0xD3, 0x7F, 0xB6, 0xA0, 0x2B, 0xF5, 0x4E}};
    virtual void AddSymbols(const TSymbols& symbols) = 0;
    virtual int GetSelectedCount() = 0;
    virtual void DeleteSelected() = 0;
    virtual void GetSelectedSymbols(TSymbols& symbols) = 0;
    virtual void ShowSymbolProperties() = 0;
    virtual int GetSymbolCount() = 0;

protected:
    ~ISymbolListWindow() = default;
};

class IEditableWindow {
public:
    static constexpr TGUID IID = {0x804FDAA1, 0xC186, 0x4124, {0xA7, 0xD3, 0x7F, 0xB6, 0xA0, 0x2B, 0xF5, 0x4F}};
    virtual bool CanDeleteSelection() = 0;
    virtual void DeleteSelection() = 0;
    virtual void FormatSelection() = 0;

protected:
    ~IEditableWindow() = default;
};

class IChartColorSchemeForm {
public:
    static constexpr TGUID IID = {0x804FDAA1, 0xC186, 0x7124, {0xA7, 0xD3, 0x77, 0xB6, 0xA0, 0x2B, 0xF5, 0x4C}};
    virtual void GetChartColorScheme(TChartColorScheme& scheme) = 0;
    virtual void SetChartColorScheme(const TChartColorScheme& scheme) = 0;

protected:
    ~IChartColorSchemeForm() = default;
};

class IReplaceSymbolWindow {
public:
    static constexpr TGUID IID = {0xF395128E, 0x3DF2, 0x41F9, {0xB6, 0x63, 0x91, 0x47, 0x61, 0x9A, 0x71, 0x9F}};
    // The window shows newSymbol in place of oldSymbol; oldSymbol is nullptr
    // when the window has no selected symbol to replace.
    virtual void ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol) = 0;

protected:
    ~IReplaceSymbolWindow() = default;
};

// A window that puts its own text on the clipboard for Copy.
class IClipboardTextWindow {
public:
    static constexpr TGUID IID = {0x15F71729, 0x594C, 0x413F, {0x87, 0x44, 0x88, 0x59, 0xBA, 0x11, 0x0B, 0xF2}};
    virtual void GetClipboardText(std::string& text) = 0;

protected:
    ~IClipboardTextWindow() = default;
};

class IPrintableWindow {
public:
    static constexpr TGUID IID = {0xD69C86D1, 0x0B9B, 0x4433, {0xAB, 0xD3, 0x20, 0xC6, 0xDC, 0x11, 0xC0, 0x2B}};
    virtual void GetPageInfo(TQvPageSettings& settings, QPainter& canvas, int& currentPage, int& maxPage,
                             int& minPage) = 0;
    virtual void PaintPage(int pageNumber, QPainter& canvas, bool& cancel, TQvPageSettings& settings) = 0;

protected:
    ~IPrintableWindow() = default;
};

// The capability query: form's interface I, nullptr when the form lacks it.
template <class I> I* FormSupports(QObject* form)
{
    return dynamic_cast<I*>(form);
}

// Form implements IGridColorSchemeForm and has a scheme now.
bool FormHasGridColorScheme(QObject* form);
