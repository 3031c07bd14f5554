#pragma once

// The library in its window with a product detail screen presented over it
// as the library does, the statistics requests recorded instead of sent.
#include "core/services/AnalyticsServices.h"
#include "core/services/TenantSettingsManager.h"
#include "platform/Reachability.h"
#include "ui/bookshelf/LibraryFixture.h"
#include "ui/details/DetailBox.h"
#include "ui/details/ProductDetailViewController.h"
#include "ui/shell/MyCustomAnimator.h"

#include <QLabel>
#include <QPushButton>

class DetailFixture : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        analyticsHooks().requestStatistics = [this](AnalyticsServices &, const QString &productId) {
            statisticsAsked << productId;
        };
        showStatistics(true);
    }
    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        resetAnalyticsHooks();
        LibraryFixture::TearDown();
    }

    static void showStatistics(bool on)
    {
        SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(
            s(FeatureIds::kStudentAnalyticsOptionVisibility),
            QVariantMap{{s("visibilty"), on ? s("true") : s("false")}});
    }

    // The detail screen of the product, presented over the top screen with
    // the fade animator, as the library's information button does.
    ProductDetailViewController *open(const QString &productId)
    {
        auto *detail =
            qobject_cast<ProductDetailViewController *>(delegate->mainStoryboard()->instantiateControllerWithIdentifier(
                QString::fromLatin1(MainStoryboard::kProductDetailScene)));
        EXPECT_NE(detail, nullptr);
        if (!detail)
            return nullptr;
        detail->setSelectedProductID(productId);
        qobject_cast<ViewController *>(top())->presentViewController(detail, new MyCustomAnimator);
        TestSupport::processMainQueue();
        EXPECT_EQ(top(), detail);
        return detail;
    }

    static void setRecordValue(const QString &id, const char *key, const QString &value)
    {
        BookshelfManager::singletonInstance()->bookShelfProductsData().modify([&](auto &records) {
            auto it = records.find(id);
            if (it != records.end())
                it->insert(s(key), value);
        });
    }

    // The y-up offset of a widget's bottom edge from the column's bottom.
    static int upFromBottom(ProductDetailViewController *detail, QWidget *widget)
    {
        return detail->boxProductMetadata()->height() - (widget->geometry().y() + widget->geometry().height());
    }

    QStringList statisticsAsked;
};
