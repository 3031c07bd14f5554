#pragma once

#include "DemoServer.h"
#include "DemoTenant.h"
#include "core/app/AppSetup.h"
#include "core/services/PackageChecks.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
#include "core/services/ServicesDataInfo.h"
#include "core/services/SessionDependencies.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// A clean account pointed at an in-process demo tenant server.
class ServicesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), false, &error)) << error.toStdString();
        clearSessionSingletons();
        TestSupport::loadTenantConfiguration(demo.server());
    }

    void TearDown() override
    {
        clearSessionSingletons();
        Queues::shared().operationsQueue().drain();
        // A sign-in leaves the reader configuration request running.
        ReaderConfigurationServices::requestQueue().drain();
        TestSupport::clearBundleOverlay();
    }

    static void clearSessionSingletons() { TestSupport::clearSessionSingletons(); }

    // Writes every pending save and reads the settings file back.
    static QVariantMap savedSettingsFile();

    DemoServerScope demo;
};
