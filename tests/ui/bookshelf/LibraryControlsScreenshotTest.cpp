// The bookshelf's controls drawn on a real screen: a search typed, two filter
// chips above the grid and the filter popover open under its button;
// tools/screenshot-library-controls.sh saves the picture.
#include "LibraryFixture.h"

#include "core/services/FilterServices.h"
#include "core/state/FilterState.h"
#include "ui/bookshelf/filter/FilterViewController.h"
#include "ui/bookshelf/filter/FiltersScrollView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

using LibraryControlsScreenshot = LibraryFixture;

// Seeds five products, types a search, opens the filter popover and ticks both ranges, then waits
// until the query's result is on the shelf. The switches, the user type and the filter data go in
// first, because featureConfigurations() turns them into visible controls. The checks on the chips
// and the populations run in any case; the picture is written when DODIZI_SCREENSHOT names a file.
TEST_F(LibraryControlsScreenshot, SearchChipsAndThePopover)
{
    window->move(0, 0);
    window->resize(1280, 800);
    for (const char *feature : {"FiltersVisibilty", "SearchVisibilty", "TeacherSortByVisibility", "TitleSortVisibilty",
                                "RecentSortVisibilty"})
        SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(s(feature),
                                                                       QVariantMap{{s("visibilty"), s("true")}});
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                      CustomLocalizedString("ID_USER_TEACHER_TYPE"));
    FilterState::shared().setDicFilterInfo(FilterServices::filterDataFromReply(std::nullopt));
    library->featureConfigurations();
    const char *titles[] = {"Rivers of the world", "River animals", "The river bank", "Mountain rivers", "Deserts"};
    for (int i = 0; i < 5; ++i) {
        QVariantMap values{{s("title"), s(titles[i])}, {s("author"), s("A. Writer")}};
        // Products 300, 302 and 304 swap the whole map for a ready PDF, so the plain author set
        // above is gone for them.
        if (i % 2 == 0)
            values = readyProduct(titles[i], "PDF");
        addProduct(QString::number(300 + i), values);
        writeThumbnail(QString::number(300 + i), QColor::fromHsv((i * 67) % 360, 120, 200));
    }
    QLineEdit *field = library->searchFieldLibraryProducts();
    field->setText(s("river"));
    // setText() does not emit textEdited, which Qt keeps for edits by the user, so the signal is
    // raised by hand to start the search.
    Q_EMIT field->textEdited(field->text());
    library->btnFilterProducts()->click();
    FilterViewController *popover = library->filterPopover();
    ASSERT_NE(popover, nullptr);
    const int before = library->populationsApplied();
    popover->selectAllRanges();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return library->populationsApplied() > before; }));
    // The first wait may end on the population of the typed search, so this one waits for the
    // final list: four titles contain "river", "Deserts" does not.
    TestSupport::runMainUntil([&] { return library->arrProductList().size() == 4; });
    EXPECT_EQ(library->filtersScrollView()->chips().size(), 2);
    library->libraryCollectionView()->viewport()->repaint();
    TilePictureCache::shared().waitForDecodes();
    TestSupport::processMainQueue();
    QApplication::processEvents();
    // Painted a second time so that pictures decoded since the first repaint reach the tiles.
    library->libraryCollectionView()->viewport()->repaint();
    popover->repaint();
    QApplication::processEvents();

    const QString path = qEnvironmentVariable("DODIZI_SCREENSHOT");
    if (!path.isEmpty()) {
        // The popover is a window of its own, so grabbing the main window would miss it; the whole
        // screen is taken, with the main window moved to its corner.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(path));
    }
}

} // namespace
