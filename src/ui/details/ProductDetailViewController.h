#pragma once

#include "core/bookshelf/ProductRecord.h"
#include "core/launch/LibraryAccess.h"
#include "core/services/AnalyticsServices.h"
#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/ViewController.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

class AnalyticsCollectionView;
class DetailBox;
class DetailSpinner;
class KeloCollectionView;
class LoaderImageView;
class QLabel;
class QPushButton;
class QScrollArea;

// One product of the bookshelf in full: cover, title, author, description,
// the launch button whose word follows the product's state (download,
// cancel, unpacking, open, content update), archiving, the download bar, the
// preprocessing overlay and the user's reading statistics. Presented over the
// screen on top by the library screens with the fade animator; the bookshelf
// tells it of its product's download, unpacking and preparation while it is
// on top. Main thread only.
class ProductDetailViewController : public ViewController,
                                    public IdentifiedScreen,
                                    public BookshelfScreenEvents,
                                    public AnalyticsServicesDelegate
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen BookshelfScreenEvents AnalyticsServicesDelegate)
public:
    // What a click on the launch button does; mirrored to the button's
    // accessible name ("download", "pause_download", "launch",
    // "force_update", "optional_update"; none: the click does nothing).
    enum class LaunchWord { None, Download, PauseDownload, Launch, ForceUpdate, OptionalUpdate };
    static QString wordText(LaunchWord word);
    static LaunchWord wordFromText(const QString &text);

    explicit ProductDetailViewController(LibraryAccess library, QWidget *parent = nullptr);
    ~ProductDetailViewController() override;

    ScreenKind screenKind() const override { return ScreenKind::ProductDetail; }

    QString selectedProductID() const override { return m_selectedProductID; }
    // Before the screen is presented; nothing is drawn yet.
    void setSelectedProductID(const QString &productId) { m_selectedProductID = productId; }

    // --- building and showing ----------------------------------------------
    // The first call builds the interface; later ones only ask for the
    // statistics (switched on and online).
    void viewWillAppear() override;
    void addInterfaceContent();
    void themeCustomizations();
    // Every element from the product's record.
    void setProductData() override;
    // The column from its bottom up: statistics, description, progress
    // label, launch row, author, title; the column as tall as its contents.
    void setSubviewsLayout();
    void prepareForSegue(StoryboardSegue *segue) override;
    QWidget *preferredFocusWidget() override;

    // --- actions -------------------------------------------------------------
    void buttonProductLaunchClicked(QPushButton *sender);
    void buttonProductUpdateClicked();
    void buttonProductArchiveClicked();
    // Back to the screen below (the back button, Escape, Alt+Left).
    Q_INVOKABLE void buttonBackLogoClicked();
    void back() { buttonBackLogoClicked(); }
    // The download action behind the launch button.
    void updateProductDetailView() override;
    void setEnabledStateForActions();
    void setDisabledStateForActions();
    // The bar over the launch box at the percentage (drawn clamped to 0..100).
    void displayProgressForValue(long percentage);

    // --- bookshelf events ----------------------------------------------------
    void updateProgressBar(float fraction, const QString &productId) override;
    void hideBookDownloadingProgressAndArchive(const QString &productId) override;
    void updateBookShelfOnDownloadOfProduct() override;
    void updateViewAfterUnzippingOfProduct() override;
    void managePreprocessingMessages() override;
    void showMessage(const QString &text, bool animate);
    void hideMessage();

    // Grid events: not for this screen.
    QStringList arrProductList() const override { return {}; }
    void populateViewWithProducts(const QStringList &, bool) override {}
    void updateCellAtIndexPath(int, const QString &) override {}
    void reloadCollectionView() override {}
    void updateBookShelfOnDownloadOfProduct(const QString &) override {}
    void updateMessageViewWithIndex(const QString &) override {}
    void reloadViewForTheme(const QString &) override {}

    // --- reading statistics ----------------------------------------------------
    AnalyticsServices *analyticsServices();
    QList<QVariantMap> &arrAnnotationList() { return m_arrAnnotationList; }
    void initiateAnalyticsServices();
    void analyticsBookReadData(const QVariant &reply, bool isSuccess) override;
    void analyticsAnnotationData(const QVariant &reply, bool isSuccess) override;
    void showBookReadInfo(const QVariant &reply);
    void showBookReadInfoErrorMessageWithCode(int code);
    void populateBookReadInfoView(const std::optional<QVariantMap> &bookRead);
    void showAnnotation(const QVariant &reply);
    void showAnnotationErrorMessageWithCode(int code);
    void populateAnnotationView(const QVariantMap &counts);

    // --- elements ------------------------------------------------------------
    DetailBox *boxProductDetailHeader() const { return m_header; }
    QPushButton *btnBackLogoDodizi() const { return m_back; }
    QLabel *labelLibraryHeaderTitle() const { return m_headerTitle; }
    DetailBox *boxContentView() const { return m_content; }
    DetailBox *boxProductImage() const { return m_coverBox; }
    QPushButton *buttonProductImage() const { return m_cover; }
    QScrollArea *columnScrollArea() const { return m_column; }
    DetailBox *boxProductMetadata() const { return m_metadata; }
    QLabel *labelProductTitle() const { return m_title; }
    QLabel *labelProductAuthor() const { return m_author; }
    DetailBox *boxProductLaunch() const { return m_launchBox; }
    QPushButton *buttonProductLaunch() const { return m_launch; }
    QLabel *labelProductProgress() const { return m_progressLabel; }
    DetailBox *boxEmptyProgress() const { return m_emptyProgress; }
    DetailBox *boxFilledProgress() const { return m_filledProgress; }
    DetailBox *boxProductArchive() const { return m_archiveBox; }
    QPushButton *buttonProductArchive() const { return m_archive; }
    QLabel *imageViewArchive() const { return m_archiveImage; }
    QString archiveImageName() const { return m_archiveImageName; }
    QLabel *labelProductArchive() const { return m_archiveLabel; }
    QLabel *labelProductDescription() const { return m_description; }
    QPushButton *buttonProductUpdate() const { return m_update; }
    QString updateImageName() const { return m_updateImageName; }
    DetailBox *otlMaskView() const { return m_mask; }
    QWidget *otlPreprocessingMsgView() const { return m_messageView; }
    QLabel *otlPreprocessingMsgLabel() const { return m_messageLabel; }
    LoaderImageView *otlPreprocessingIndicator() const { return m_dots; }
    DetailSpinner *activityIndicatorProduct() const { return m_spinner; }
    KeloCollectionView *libraryScrollView() const { return m_statistics; }
    AnalyticsCollectionView *collectionViewAnalytics() const { return m_tiles; }

    LaunchWord launchWord() const { return m_word; }
    bool isInterfaceBuilt() const { return m_built; }
    // Times the column was laid out, and covers decoded (tests, benchmarks).
    int layoutsRun() const { return m_layoutsRun; }
    int coversShown() const { return m_coversShown; }
    int productDataRuns() const { return m_productDataRuns; }

    static constexpr char kLaunchSegue[] = "ProductDetailToMiscProductLaunchIdentifier";
    static constexpr int kHeaderHeight = 60;

protected:
    void viewDidLoad() override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildElements();
    void placeElements();
    void setLaunchWord(LaunchWord word);
    void setLaunchTitle(const char *key);
    void whiteLaunchTitle(double alpha = 1.0);
    void setArchiveImage(const char *name);
    void setUpdateImage(const QString &name);
    void showCover();
    void openProduct();
    void leave();
    ProductRecord record() const;
    bool statisticsWanted() const;

    LibraryAccess m_library;
    QString m_selectedProductID;
    LaunchWord m_word = LaunchWord::None;
    bool m_built = false;
    int m_layoutsRun = 0;
    // Live progress reports seen; the delayed bar step yields to a newer one.
    int m_progressReports = 0;
    int m_coversShown = 0;
    int m_productDataRuns = 0;
    quint64 m_coverRequests = 0;
    std::unique_ptr<AnalyticsServices> m_analyticsServices;
    QList<QVariantMap> m_arrAnnotationList;
    std::optional<QVariantMap> m_dicBookReadInfo;
    QString m_archiveImageName;
    QString m_updateImageName;

    DetailBox *m_header = nullptr;
    QPushButton *m_back = nullptr;
    QLabel *m_headerTitle = nullptr;
    DetailBox *m_content = nullptr;
    DetailBox *m_coverBox = nullptr;
    QPushButton *m_cover = nullptr;
    QScrollArea *m_column = nullptr;
    DetailBox *m_metadata = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_author = nullptr;
    DetailBox *m_launchBox = nullptr;
    QPushButton *m_launch = nullptr;
    QLabel *m_progressLabel = nullptr;
    DetailBox *m_emptyProgress = nullptr;
    DetailBox *m_filledProgress = nullptr;
    DetailBox *m_archiveBox = nullptr;
    QPushButton *m_archive = nullptr;
    QLabel *m_archiveImage = nullptr;
    QLabel *m_archiveLabel = nullptr;
    QLabel *m_description = nullptr;
    QPushButton *m_update = nullptr;
    DetailBox *m_mask = nullptr;
    QWidget *m_messageView = nullptr;
    QLabel *m_messageLabel = nullptr;
    LoaderImageView *m_dots = nullptr;
    DetailSpinner *m_spinner = nullptr;
    KeloCollectionView *m_statistics = nullptr;
    AnalyticsCollectionView *m_tiles = nullptr;
};
