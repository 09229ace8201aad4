/*
 * Builds the settings page from top to bottom and passes each choice on as soon as it is made,
 * with no save step. The constructor reads the current values, sets its own controls to them and
 * only then connects them, so filling the page writes nothing back. The switches for alerts and
 * automatic actions write straight to Settings, while the pickers go through apply methods that
 * compare the choice with the value last in force. A login item or heavy limit that cannot be
 * changed puts its control back. Opening at login and the relaunch question go through dashHooks,
 * whose entries may be unset.
 */
#include "dashboard/settingspage.h"

#include "core/settings.h"
#include "core/text/text.h"
#include "dashboard/buildqueuesection.h"
#include "dashboard/dashhooks.h"
#include "dashboard/dashstore.h"
#include "dashboard/formrows.h"
#include "dashboard/pageparts.h"
#include "dashboard/pagescroll.h"
#include "dashboard/style.h"
#include "platform/userdefaults.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#ifndef KELVRIN_VERSION
#error "KELVRIN_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace kv {
namespace {

// Each entry carries its number as item data, so the apply methods read the value and not the
// position: numberPicker(1, 3, 2) selects index 1, whose data is 2.
QComboBox* numberPicker(int from, int to, qint64 chosen) {
    auto* picker = new QComboBox;
    picker->setFont(ui::font(13));
    for (int n = from; n <= to; ++n)
        picker->addItem(QString::number(n), n);
    // A value the page does not offer (a limit of 4 written by hand) leaves no entry chosen.
    picker->setCurrentIndex(picker->findData(int(chosen)));
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return picker;
}

} // namespace

QString SettingsView::aboutText() {
    return QStringLiteral("Kelvrin ") + QStringLiteral(KELVRIN_VERSION);
}

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = makePageScroll(this, QMargins(30, 30, 30, 30), 22).column;
    auto* title =
        plainTextLabel(dashTabTitle(DashTab::settings), ui::font(26, QFont::Bold, true), ui::primary());
    title->setObjectName(QStringLiteral("title"));
    col->addWidget(title);

    // Language.
    langValue_ = defaults::hasValue(QStringLiteral("appLang"))
                     ? defaults::stringValue(QStringLiteral("appLang"))
                     : QStringLiteral("auto");
    // With nothing stored the picker stands on "auto", the data of its first entry.
    lang_ = new QComboBox;
    lang_->setObjectName(QStringLiteral("languagePicker"));
    lang_->setFont(ui::font(13));
    lang_->addItem(L(QStringLiteral("시스템 설정 따라가기"), QStringLiteral("Follow system")),
                   QStringLiteral("auto"));
    // The entry shows the language's name but carries its code, which is what applyLanguage
    // stores.
    for (const auto& [code, name] : supportedLanguages())
        lang_->addItem(name, code);
    lang_->setCurrentIndex(lang_->findData(langValue_)); // an unknown stored value matches no entry
    lang_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only for a choice made by the user, so setCurrentIndex, here or in
    // applyHeavy, never calls the slot.
    connect(lang_, &QComboBox::activated, this, &SettingsView::applyLanguage);
    auto* language = new FormSection(L(QStringLiteral("언어"), QStringLiteral("Language")));
    language->addControlRow(L(QStringLiteral("앱 언어"), QStringLiteral("App language")),
                            L(QStringLiteral("바꾸면 앱이 잠깐 다시 시작됩니다."),
                              QStringLiteral("The app restarts briefly after you change it.")),
                            lang_);
    col->addWidget(language);

    // General.
    auto toggleRow = [](FormSection* section, const QString& key, SwitchButton* control) {
        // One key gives both texts of a row: set.login is its title and set.login.d its
        // description.
        section->addControlRow(uiText(key), uiText(key + QStringLiteral(".d")), control);
    };
    auto* general = new FormSection(uiText(QStringLiteral("set.general")));
    login_ = new SwitchButton;
    login_->setObjectName(QStringLiteral("loginSwitch"));
    // Without the hook the switch starts off. It is set before the connect below, as a later
    // setChecked would emit toggled and try to change the login item.
    login_->setChecked(dashHooks().loginItemEnabled && dashHooks().loginItemEnabled());
    connect(login_, &QAbstractButton::toggled, this, &SettingsView::applyLoginItem);
    toggleRow(general, QStringLiteral("set.login"), login_);
    alerts_ = new SwitchButton;
    alerts_->setObjectName(QStringLiteral("alertsSwitch"));
    alerts_->setChecked(Settings::alerts());
    connect(alerts_, &QAbstractButton::toggled, this, [](bool on) { Settings::setAlerts(on); });
    toggleRow(general, QStringLiteral("set.alerts"), alerts_);
    col->addWidget(general);

    // Automatic actions.
    auto* automatic = new FormSection(uiText(QStringLiteral("set.auto")));
    autoKill_ = new SwitchButton;
    autoKill_->setObjectName(QStringLiteral("autoKillSwitch"));
    autoKill_->setChecked(Settings::autoKill());
    connect(autoKill_, &QAbstractButton::toggled, this, [](bool on) { Settings::setAutoKill(on); });
    toggleRow(automatic, QStringLiteral("set.autokill"), autoKill_);
    // Kept even when the picker does not offer it, so that picking any entry then counts as a
    // change.
    heavyValue_ = Settings::maxHeavy();
    heavy_ = numberPicker(1, 3, heavyValue_);
    heavy_->setObjectName(QStringLiteral("heavyPicker"));
    connect(heavy_, &QComboBox::activated, this, &SettingsView::applyHeavy);
    automatic->addControlRow(uiText(QStringLiteral("set.heavy")), uiText(QStringLiteral("set.heavy.d")),
                             heavy_);
    keepValue_ = Settings::keep();
    keep_ = numberPicker(1, 5, keepValue_);
    keep_->setObjectName(QStringLiteral("keepPicker"));
    connect(keep_, &QComboBox::activated, this, &SettingsView::applyKeep);
    automatic->addControlRow(uiText(QStringLiteral("set.keep")), uiText(QStringLiteral("set.keep.d")), keep_);
    col->addWidget(automatic);

    buildQueue_ = new BuildQueueSection;
    col->addWidget(buildQueue_);

    auto* about = new FormSection(uiText(QStringLiteral("set.about")));
    auto* version = new QLabel(aboutText());
    version->setObjectName(QStringLiteral("aboutText"));
    version->setTextFormat(Qt::PlainText);
    version->setFont(ui::font(13));
    version->setContentsMargins(0, 6, 0, 6);
    ui::setTextColor(version, ui::primary());
    about->addRow(version);
    col->addWidget(about);
    col->addStretch(1);
}

// Picking the current entry again fires activated too. The comparison keeps that from writing the
// setting and asking for a restart with nothing changed.
void SettingsView::applyLanguage(int index) {
    const QString value = lang_->itemData(index).toString();
    if (value == langValue_) return;
    langValue_ = value;
    defaults::setString(QStringLiteral("appLang"), value); // "auto" too: the key is never removed
    // The choice is stored before the question is asked, and nothing here takes it back
    // afterwards.
    if (const auto confirm = dashHooks().confirmRelaunch) confirm();
}

// Runs when the switch has already flipped: on is the wanted state and !on the one to return to. A
// missing hook counts as a failed change.
void SettingsView::applyLoginItem(bool on) {
    const auto set = dashHooks().setLoginItem;
    if (set && set(on)) return;
    // Not changed: the switch shows what is in force.
    const QSignalBlocker block(login_);
    // With its signals on, the switch would emit toggled here and call this method again with the
    // opposite value.
    login_->setChecked(!on);
}

// heavyValue_ moves only once Settings has taken the value. If a change from 2 to 3 fails, the
// member still holds 2 and the picker is set back to that entry.
void SettingsView::applyHeavy(int index) {
    const int value = heavy_->itemData(index).toInt();
    if (value == heavyValue_) return;
    if (Settings::setMaxHeavy(value)) {
        heavyValue_ = value;
        return;
    }
    // The limit file kept its old value, and so does the picker.
    heavy_->setCurrentIndex(heavy_->findData(heavyValue_));
}

// Unlike in applyHeavy, no result is checked, so the new value counts as in force at once.
void SettingsView::applyKeep(int index) {
    const qint64 value = keep_->itemData(index).toInt();
    if (value == keepValue_) return;
    keepValue_ = value;
    Settings::setKeep(value);
}

} // namespace kv
