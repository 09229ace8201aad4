#pragma once
// The Settings page: the interface language, opening at login, notifications, the automatic
// actions, installers to keep, the build queue and the program's version. Every control takes
// effect at once; a change that could not be made leaves the control at the value in force.
#include <QString>
#include <QWidget>

class QComboBox;

namespace kv {

class BuildQueueSection;
class SwitchButton;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(QWidget* parent = nullptr);

    // "Kelvrin " and the program's version, the same in every language.
    static QString aboutText();

    QComboBox* languagePicker() const { return lang_; }
    SwitchButton* loginSwitch() const { return login_; }
    SwitchButton* alertsSwitch() const { return alerts_; }
    SwitchButton* autoKillSwitch() const { return autoKill_; }
    QComboBox* heavyPicker() const { return heavy_; }
    QComboBox* keepPicker() const { return keep_; }
    BuildQueueSection* buildQueue() const { return buildQueue_; }

private:
    void applyLanguage(int index);
    void applyLoginItem(bool on);
    void applyHeavy(int index);
    void applyKeep(int index);

    QComboBox* lang_ = nullptr;
    SwitchButton* login_ = nullptr;
    SwitchButton* alerts_ = nullptr;
    SwitchButton* autoKill_ = nullptr;
    QComboBox* heavy_ = nullptr;
    QComboBox* keep_ = nullptr;
    BuildQueueSection* buildQueue_ = nullptr;
    // The values in force, for a picker to go back to when a change fails or repeats.
    QString langValue_;
    int heavyValue_ = 1;
    qint64 keepValue_ = 2;
};

} // namespace kv
