/*
 * Registers the platform layer's component types with the engine. The flag is set before the first
 * registration and has no lock, so calls belong on one thread.
 */
#include "platform/PlatformComponents.h"

#include "platform/ads/DesktopAdView.h"
#include "platform/localization/LanguageToggle.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/localization/LocalizedText.h"
#include "platform/reachability/ReachabilityChecker.h"

namespace platform {

void RegisterPlatformComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    ReachabilityChecker::Register();
    LocalizationManager::Register();
    LocalizedText::Register();
    LanguageToggle::Register();
    DesktopAdView::Register();
}

}  // namespace platform
