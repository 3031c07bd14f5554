#pragma once

#include "core/bookshelf/ProductRecord.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class BookshelfManager;

// Opening a product, from a tile, a folder, the detail screen or a
// notification row: the one door is open(). Made once by the composition root
// and handed to the screens; what it needs from the areas above it comes in
// through its constructor. Main queue, except where a comment says otherwise.
class ProductLauncher : public std::enable_shared_from_this<ProductLauncher>
{
public:
    // The signed-in user's bookshelf, asked at each use (sign-out replaces it).
    using ShelfSource = std::function<std::shared_ptr<BookshelfManager>()>;
    // Pulls the reader data of a book before it opens, then calls open once on
    // the main queue (at once when offline or nobody is signed in).
    using PullReaderData = std::function<void(const QString &productId, std::function<void()> open)>;
    // Puts the reader engine in place, then calls the completion once (any queue).
    using InstallReaderEngine = std::function<void(std::function<void(bool installed)>)>;

    ProductLauncher(ShelfSource shelf, PullReaderData pullReaderData, InstallReaderEngine installReaderEngine);

    // The one door: a ready product opened by its kind; a reader book after
    // its reader data are pulled. The id is kept in the launch context for the
    // screens the opening leads to.
    void open(const QString &productId);
    // A tap on a product's control: a ready product opens here, behind the
    // unpacking check and the content update's prompt; any other state (start
    // or cancel a download) is the bookshelf's (onClickProductThumbnail).
    void tap(const QString &productId);

    // --- the routes -----------------------------------------------------------
    // The launch guard is freed this long after a launch's modified-date update.
    static constexpr int kLaunchGuardReleaseMs = 2000;
    // Keeps the id, sets the launch context's type and title (the text forms
    // of the record's "productType" and "title", "(null)" when missing), then
    // opens by its ProductKind: reader books through launchBook, audio and
    // video through launchAudioVideo, simulations, games, courses and
    // documents through launchMiscellaneousProduct, external tools through
    // launchPSSExternalResource with validation, links and LTI tools in the
    // browser (web addresses only); any other type, a missing record
    // included: the unsupported-format alert, nothing archived. Then, whatever
    // the end, the modified date on the database queue and the launch guard
    // freed kLaunchGuardReleaseMs later.
    void launchProduct(const QString &productId);
    // A downloaded, unpacked book in the reader screen. The record's flags,
    // its reader theme and the page it opens are checked (alerts otherwise);
    // the reader engine's page, when missing, is installed and tried once
    // more; then, on a later turn of the main queue, the reader launch address
    // is made and the reader screen presented, and the attempt and time-spent
    // records start. Every end removes the main window's loader.
    void launchBook(const QString &productId);
    // The audio or video file of the launch context's type ("<id>.mp4",
    // ".mov", ".avi" for video, "<id>.mp3" for audio, only inside
    // "<products>/<id>") copied, under the main window's loader and on the
    // operations queue, into the emptied hidden launch folder (a hard link
    // where the file system allows); then, on the main queue, the copy (or,
    // when copying failed, the file itself) into the launch context and the
    // segue from the library, folder or detail screen on top (none from
    // another), then the attempt and time-spent records. No file: the content
    // verdict (unsupported format or content not found). A later launch
    // supersedes one still copying.
    void launchAudioVideo(const QString &productId);
    // The loader stopped, then the type's start page or document
    // (launchFilePath): none is the content-not-found alert and archiving; a
    // document opens in the desktop's application (the attempt record first;
    // no application: the unsupported-format alert); any other type goes into
    // the launch context and opens by the top screen's segue, then the attempt
    // and time-spent records.
    void launchMiscellaneousProduct(const QString &productId);
    // No playable file was found for the product. A file whose name holds the
    // id: the unsupported-format alert; none (or no folder): the
    // content-not-found alert and archiving.
    void launchedContentErrorHandling(const QString &productId);
    // True when the launch context's type is a document (ProductKind::Document).
    static bool isDocumentType();
    // The names tried in a product's folder for a type, first choice first:
    // "<id>.mp4", "<id>.mov", "<id>.avi" for video, "<id>.mp3" for audio,
    // "index.htm" then "index.html" for simulations and courses, the other way
    // round for games; for the document types "word", "excel" and "ppt" (any
    // case) "<id>.doc"/".docx", ".xls"/".xlsx", ".ppt"/".pptx"; for any other
    // type "<id>.<type>" (the type one safe extension, else none).
    static QStringList launchFileNames(const QString &productId, const QString &productType);
    // The first of them that is a regular file lying in "<products>/<id>"
    // (its real path too, so no link leads out); "<id>.<type>" matches the
    // extension in any letter case. Empty when none is, or the id is not a
    // product id.
    static QString launchFilePath(const QString &productId, const QString &productType);
    // Whether the private media copy may be a hard link (on by default; the
    // benchmark measures the byte copy).
    static void setMediaCopyHardLinks(bool allowed);

    // --- external tools (ToolLaunch.cpp) --------------------------------------
    // A tile's set-up button: offline, the offline alert; else, under the
    // loader, the stored credentials of the record's "launchToolId" are read
    // off the main queue and, one second later on the main queue, a "PSS" tool
    // without a stored user name opens at once (unvalidated), any other answer
    // opens the credentials dialog, no answer ends in the services error alert.
    void setupPSSDialogWorkflowForProduct(const QString &productId);
    // Online: the data into the launch context and the dialog's segue on the
    // screen on top; offline: the offline alert. The loader goes.
    void showPSSDialogForProduct(const QString &productId, const QVariantMap &data);
    // Offline: the offline alert. Else under the loader, one second later:
    // with validation the credential check decides, without it the launch
    // context takes the record's type and title and its modified date is
    // queued; then the token is validated off the main queue and the server's
    // launch page opens in the browser (111: offline alert, 115: logged only,
    // others: "COD <code> : …").
    void launchPSSExternalResource(const QString &productId, bool shouldValidate);
    // The credential check of a validated launch: its requests run off the
    // main queue, each decision on it; the answer (open the tool or not)
    // reaches the completion on the main queue. It shows the dialog or one
    // alert itself where the tool is not opened.
    void shouldLaunchExternalResource(const QString &productId, std::function<void(bool open)> completion);

private:
    std::shared_ptr<BookshelfManager> shelf() const;
    std::optional<ProductRecord> record(const QString &productId) const;
    // The ready product behind the content update's prompt, then open().
    void openTapped(const QString &productId, const ProductRecord &found);
    static void removeMainLoader();
    static void showUnsupportedFormat();
    // A web address (http, https with a host) to the browser; anything else
    // the unsupported-format alert.
    static void openLink(const QString &address);
    static void openLtiTool(const QString &productId);
    // The signed-in user's token; "(null)" without one.
    static QString launchToken();
    // launchBook, with one install of the reader engine allowed or not.
    void launchBookAttempt(const QString &productId, bool mayInstallEngine);
    // The presentation task of launchBook.
    static void presentReader(const QString &productId, const QString &pagePath, bool enginePage,
                              const ProductRecord &record, const QString &themePath);

    ShelfSource m_shelf;
    PullReaderData m_pullReaderData;
    InstallReaderEngine m_installReaderEngine;
};
