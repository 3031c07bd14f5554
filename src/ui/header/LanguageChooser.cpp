/*
 * Shows a window-modal sheet with a fixed table of languages and stores the code of the one
 * clicked. The table serves both sides: open lists its names and keeps each code on its row, and
 * storeLanguage accepts only codes found in it. A click stores first, then closes the sheet, and
 * last shows the alert if the choice differs from the language in use.
 */
#include "ui/header/LanguageChooser.h"

#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"

#include <QDialog>
#include <QListWidget>
#include <QVBoxLayout>

namespace LanguageChooser {

namespace {

struct Offered
{
    const char *code;
    const char *name; // in its own language, so anyone finds theirs
};

// The names are read as UTF-8 because of letters such as "ç"; the codes must stay plain ASCII, as
// they are read as Latin-1.
constexpr Offered kLanguages[] = {
    {"en", "English"},
    {"fr", "Français"},
    {"de", "Deutsch"},
    {"es", "Español"},
};

} // namespace

// A code outside the table, such as "it", changes and saves nothing, and the caller is not told.
void storeLanguage(const QString &code)
{
    for (const Offered &language : kLanguages) {
        if (code == QLatin1String(language.code)) {
            SettingsStore &settings = SettingsStore::shared();
            settings.dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kAppleLanguage), code);
            settings.saveAppSettings();
            return;
        }
    }
}

void open(QWidget *window)
{
    auto *sheet = new QDialog(window);
    sheet->setObjectName(QString::fromLatin1(kObjectName));
    // open() returns while the sheet is still showing, so the sheet lives on the heap and deletes
    // itself when closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(CustomLocalizedString("ID_OPTION_CHANGE_LANGUAGE"));
    auto *layout = new QVBoxLayout(sheet);
    auto *list = new QListWidget(sheet);
    list->setObjectName(QStringLiteral("languageList"));
    const QString current =
        SettingsStore::shared().dicAppSettings().string(QString::fromLatin1(SettingsKeys::kAppleLanguage));
    for (const Offered &language : kLanguages) {
        auto *item = new QListWidgetItem(QString::fromUtf8(language.name), list);
        item->setData(Qt::UserRole, QString::fromLatin1(language.code));
        // A stored code that is missing or not in the table marks no row.
        if (current == QLatin1String(language.code))
            list->setCurrentItem(item);
    }
    layout->addWidget(list);
    QObject::connect(list, &QListWidget::itemClicked, sheet, [sheet](QListWidgetItem *item) {
        // Copied out first: the item belongs to the list and goes with the sheet, while the code
        // is still needed after accept().
        const QString code = item->data(Qt::UserRole).toString();
        storeLanguage(code);
        sheet->accept();
        // The screens keep the language they were made in: the user is told, in that language, when the choice
        // will show.
        if (code != LocalizedStrings::selectedCode())
            KLAlert::displayAlert(SessionState::shared().strAppName(),
                                  CustomLocalizedString("ID_LANGUAGE_NEXT_START_MSG"),
                                  CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
    });
    sheet->resize(220, 180);
    sheet->open();
}

} // namespace LanguageChooser
