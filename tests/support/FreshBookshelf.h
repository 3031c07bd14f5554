#pragma once

// A reset application with the user's language and a bookshelf of its own;
// the session's hooks and the bookshelf go again afterwards.
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/SessionDependencies.h"
#include "core/state/Language.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

class FreshBookshelf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        Language::initializeLocalization();
        BookshelfManager::releaseSingletonInstance();
    }
    void TearDown() override
    {
        resetSessionDependencies();
        BookshelfManager::releaseSingletonInstance();
    }
};
