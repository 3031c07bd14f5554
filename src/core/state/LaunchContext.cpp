/*
 * Empties the launch state at two depths: clearLaunchTexts leaves the tool's data and the progress
 * flag alone, while clear resets those as well.
 */
#include "core/state/LaunchContext.h"

#include "core/state/AppState.h"

LaunchContext &LaunchContext::shared()
{
    return AppState::shared().launch();
}

void LaunchContext::clearLaunchTexts()
{
    m_launchBookID.set(QString());
    m_launchBookTitle.set(QString());
    m_launchedProductPath.set(QString());
    m_launchedProductType.set(QString());
}

void LaunchContext::clear()
{
    clearLaunchTexts();
    m_dicPSSData.set({});
    m_isProductLaunchInProgress.store(false);
}
