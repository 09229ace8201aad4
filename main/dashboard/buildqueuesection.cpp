/*
 * Shows whether the build queue is installed and runs its install and uninstall operations from
 * buttons. Each action runs to its end on the calling thread and then calls rebuild(), which makes
 * the whole content again from on_, note_, copied_ and what BuildQueue reports at that moment. No
 * label or button is changed in place, so a new value in one of those fields appears only after a
 * rebuild().
 */
#include "dashboard/buildqueuesection.h"

#include "core/text/text.h"
#include "dashboard/pageparts.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/style.h"
#include "dashboard/symbols.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {
namespace {

// The object name identifies the button whatever language its text is in.
QPushButton* button(const QString& text, const QString& name) {
    QPushButton* b = borderedButton(text, 13);
    b->setObjectName(name);
    return b;
}

} // namespace

// on_ is read in the initializer list because rebuild() chooses between the two layouts by it.
BuildQueueSection::BuildQueueSection(QWidget* parent)
    : FormSection(L(QStringLiteral("AI 빌드 줄 세우기"), QStringLiteral("Build queue for AI coding tools")),
                  parent),
      on_(BuildQueue::isInstalled()) {
    setObjectName(QStringLiteral("buildQueueSection"));
    rebuild();
}

// Update and the rules text are read afresh here, but on_ keeps the value from the constructor or
// the last action, so showing the section does not by itself switch between the on and off
// layouts.
void BuildQueueSection::showEvent(QShowEvent* event) {
    FormSection::showEvent(event);
    rebuild(); // whether to offer Update is read again whenever the section comes on screen
}

// on_ is asked of BuildQueue again, not derived from the result: after foreignFile or failed the
// section shows the state that is really there.
void BuildQueueSection::turnOn() {
    showResult(BuildQueue::install());
    on_ = BuildQueue::isInstalled();
    rebuild();
}

// Updating is the same install operation run once more, so it can end with the same three results
// as turning on.
void BuildQueueSection::update() {
    runAndRefresh(&BuildQueue::install);
}

void BuildQueueSection::turnOff() {
    runAndRefresh(&BuildQueue::uninstall);
}

// The copied text is the same for every tool; the tool only decides which button then reads
// "Copied". copied_ holds a single name, so copying for a second tool takes the mark away from the
// first.
void BuildQueueSection::copyRules(const QString& tool) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(BuildQueue::rulesText());
    copied_ = tool;
    rebuild();
}

// Takes a plain function pointer, so only static operations without captured state fit. The order
// matters: on_ is read after the operation has run and before rebuild() uses it.
void BuildQueueSection::runAndRefresh(BuildQueue::Result (*operation)()) {
    showResult(operation());
    on_ = BuildQueue::isInstalled();
    rebuild();
}

// Success clears the note of an earlier failure. Otherwise the note stays through later rebuilds,
// including those after copying or showing the section, until another operation reports its
// result.
void BuildQueueSection::showResult(BuildQueue::Result result) {
    switch (result) {
    case BuildQueue::Result::ok:
        note_.reset();
        break;
    case BuildQueue::Result::foreignFile:
        note_ = isKorean()
                    ? QStringLiteral("같은 이름의 다른 파일이 이미 있어 건드리지 않았습니다: ") +
                          BuildQueue::displayPath()
                    : localizedFormat(QStringLiteral("A different file with the same name is already there, "
                                                     "so it was left alone: %@"),
                                      BuildQueue::displayPath());
        break;
    case BuildQueue::Result::failed:
        note_ = L(QStringLiteral("하지 못했습니다. 잠시 뒤 다시 해 주세요."),
                  QStringLiteral("It did not work. Please try again in a moment."));
        break;
    }
}

// Made anew after every action; the old content may hold the button whose click led here, so it
// leaves the screen now and is deleted afterwards.
void BuildQueueSection::rebuild() {
    // content_ is null on the first call, when there is nothing to drop.
    if (content_) dropLater(rowsLayout(), content_);
    // Built without a parent and put into the section only at the end, once all its parts are in
    // place.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("buildQueueContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(8);
    col->addWidget(plainTextLabel(
        L(QStringLiteral(
              "AI 코딩 도구가 빌드와 시험을 한꺼번에 돌려 맥이 멈추지 않게 차례를 세웁니다. 켜면 작은 명령 "
              "파일 하나를 사용자 폴더(~/.local/bin)에 둡니다. 다른 파일은 고치지 않습니다."),
          QStringLiteral(
              "Lines up the builds and tests your AI coding tools start, so they do not all run at once "
              "and stall the Mac. Turning it on puts one small command file in your user folder "
              "(~/.local/bin). No other files are changed.")),
        ui::font(12), ui::secondary(), true));

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    if (on_) {
        auto* icon = new QLabel;
        // The pixel ratio comes from the section, as the new label is not in a window yet.
        icon->setPixmap(
            symbolPixmap(QStringLiteral("checkmark.circle.fill"), ui::green(), 14, devicePixelRatioF()));
        controls->addWidget(icon);
        QLabel* state =
            plainTextLabel(isKorean() ? QStringLiteral("켜짐: ~/.local/bin/heavy.sh")
                                      : localizedFormat(QStringLiteral("On: %@"), BuildQueue::displayPath()),
                           ui::font(13), ui::green());
        state->setObjectName(QStringLiteral("onLabel"));
        controls->addWidget(state);
        controls->addStretch(1);
        // Asked on each rebuild and only while the queue is on, so Update never stands beside Turn
        // on.
        if (BuildQueue::isOutdated()) {
            QPushButton* update = button(L(QStringLiteral("새 판으로 바꾸기"), QStringLiteral("Update")),
                                         QStringLiteral("updateButton"));
            connect(update, &QPushButton::clicked, this, &BuildQueueSection::update);
            controls->addWidget(update);
        }
        QPushButton* off = button(L(QStringLiteral("끄기(명령 파일을 휴지통으로)"),
                                    QStringLiteral("Turn off (move the command file to the Trash)")),
                                  QStringLiteral("turnOffButton"));
        connect(off, &QPushButton::clicked, this, &BuildQueueSection::turnOff);
        controls->addWidget(off);
    } else {
        controls->addStretch(1);
        auto* on = new ProminentButton;
        on->setObjectName(QStringLiteral("turnOnButton"));
        on->setText(L(QStringLiteral("켜기"), QStringLiteral("Turn on")));
        on->setTint(ui::accent());
        on->setLabelPixelSize(13);
        connect(on, &QPushButton::clicked, this, &BuildQueueSection::turnOn);
        controls->addWidget(on);
    }
    col->addLayout(controls);

    // Outside both branches, so a failed attempt to turn on is explained while the section still
    // shows its off layout.
    if (note_) {
        auto* note = plainTextLabel(*note_, ui::font(12), ui::orange(), true);
        note->setObjectName(QStringLiteral("note"));
        col->addWidget(note);
    }
    if (on_) {
        col->addWidget(plainTextLabel(
            L(QStringLiteral("아래 문장을 복사해 쓰는 AI 도구의 규칙 파일에 붙여 넣으세요. 앱이 그 "
                             "파일을 대신 고치지는 않습니다."),
              QStringLiteral("Copy the text below and paste it into your AI tool's rules file. "
                             "The app does not edit that file for you.")),
            ui::font(12), ui::secondary(), true));
        auto* rules = new QLabel(BuildQueue::rulesText());
        rules->setObjectName(QStringLiteral("rulesText"));
        // Plain text keeps characters such as < and & as they are; a label left to detect the
        // format could take the rules for rich text.
        rules->setTextFormat(Qt::PlainText);
        rules->setWordWrap(true);
        rules->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        rules->setFont(mono);
        rules->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        rules->setContentsMargins(8, 8, 8, 8);
        // HexArgb writes the alpha into the style sheet; the default name() would drop it and give
        // a solid background.
        rules->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }")
                                 .arg(ui::withAlpha(ui::secondary(), 0.08).name(QColor::HexArgb)));
        col->addWidget(rules);
        auto* copies = new QHBoxLayout;
        copies->setSpacing(6);
        for (const auto& [name, file] : BuildQueue::tools()) {
            // For a tool named X with the file rules.md the button reads "Copy for X (rules.md)"
            // in English and "X(rules.md)용 복사" in Korean, or the copied text when X was copied
            // last.
            const QString text =
                copied_ == name ? L(QStringLiteral("복사했습니다"), QStringLiteral("Copied"))
                : isKorean()    ? name + QStringLiteral("(") + file + QStringLiteral(")용 복사")
                                : localizedFormat(QStringLiteral("Copy for %@"),
                                                  name + QStringLiteral(" (") + file + QStringLiteral(")"));
            QPushButton* copy = button(text, QStringLiteral("copyButton"));
            // The copy buttons share one object name; this property tells them apart.
            copy->setProperty("tool", name);
            // The name is captured by value because the loop's binding is gone by the time of the
            // click.
            connect(copy, &QPushButton::clicked, this, [this, tool = name] { copyRules(tool); });
            copies->addWidget(copy);
        }
        copies->addStretch(1);
        col->addLayout(copies);
    }
    rowsLayout()->addWidget(content);
    // Remembered so that the next rebuild() can drop exactly this widget.
    content_ = content;
}

} // namespace kv
