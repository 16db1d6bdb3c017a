/*
 * Keeps the one registered creator in a function-local static, made on first use, so even a
 * registration during static initialisation finds it ready.
 */
#include "app/DesktopTickerBar.h"

namespace {

TDesktopTickerBarCreator& Creator()
{
    static TDesktopTickerBarCreator creator;
    return creator;
}

} // namespace

void RegisterDesktopTickerBar(TDesktopTickerBarCreator create)
{
    Creator() = std::move(create);
}

std::unique_ptr<IDesktopTickerBar> CreateDesktopTickerBar()
{
    return Creator() ? Creator()() : nullptr;
}
