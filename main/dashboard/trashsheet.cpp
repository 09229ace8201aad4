/*
 * Shows the Trash's size and turns the buttons into signals; the sheet neither measures nor
 * deletes anything itself. Its state is bytes_, failed_ and optimizing_, which setMeasurement and
 * setOptimizing store before calling refresh. That one method derives the visible page, the size
 * text, the Empty button's state and the sheet's height from them, so a new kind of state belongs
 * there too. A new sheet starts out measuring, with the spinner showing and emptying disabled.
 */
#include "dashboard/trashsheet.h"

#include "core/levels.h"
#include "core/text/text.h"
#include "dashboard/pageparts.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/spinner.h"
#include "dashboard/style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kv {
namespace {

QLabel* centredLabel(const QString& text, const QFont& font, const QColor& color) {
    QLabel* label = plainTextLabel(text, font, color, true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

TrashSheet::TrashSheet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("trashSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L(QStringLiteral("휴지통 정리"), QStringLiteral("Trash")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::windowBackground());
    setPalette(pal);
    setAutoFillBackground(true);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(30, 30, 30, 30);
    stack->setSpacing(18);
    QLabel* title = centredLabel(L(QStringLiteral("휴지통 정리"), QStringLiteral("Trash")),
                                 ui::font(20, QFont::Bold, true), ui::primary());
    title->setObjectName(QStringLiteral("title"));
    stack->addWidget(title);

    auto* sizeBlock = new QVBoxLayout;
    sizeBlock->setSpacing(6);
    sizeBlock->addWidget(centredLabel(L(QStringLiteral("휴지통 용량"), QStringLiteral("Trash size")),
                                      ui::font(13, QFont::DemiBold), ui::secondary()));
    // The order of the pages matters: refresh selects the spinner as index 0 and the size label as
    // index 1.
    value_ = new QStackedWidget;
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(28);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    spinnerBox->setFixedHeight(48);
    value_->addWidget(spinnerBox);
    size_ = centredLabel(QString(), ui::font(40, QFont::Bold, true), ui::primary());
    size_->setObjectName(QStringLiteral("trashSize"));
    value_->addWidget(size_);
    sizeBlock->addWidget(value_);
    stack->addLayout(sizeBlock);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    open_ = new QPushButton(L(QStringLiteral("휴지통 열기"), QStringLiteral("Open Trash")));
    open_->setObjectName(QStringLiteral("openTrash"));
    open_->setFont(ui::font(15));
    open_->setAutoDefault(false);
    empty_ = new ProminentButton;
    empty_->setObjectName(QStringLiteral("emptyTrash"));
    empty_->setText(L(QStringLiteral("휴지통 비우기"), QStringLiteral("Empty Trash")));
    empty_->setTint(ui::red());
    empty_->setLabelPixelSize(15);
    empty_->setMinimumLabelWidth(100);
    // Emptying deletes: Return does not start it.
    empty_->setAutoDefault(false);
    // Measured only after both buttons have their texts and fonts, since the size hints depend on
    // them. The height comes from the Empty button, so the two line up.
    open_->setMinimumWidth(std::max(open_->sizeHint().width(), 100 + 24));
    open_->setMinimumHeight(empty_->sizeHint().height());
    buttons->addWidget(open_);
    buttons->addWidget(empty_);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    stack->addWidget(
        centredLabel(L(QStringLiteral("비우면 되돌릴 수 없습니다. 비우기 전에 한 번 더 확인합니다."),
                       QStringLiteral("Emptying cannot be undone. You will be asked once more.")),
                     ui::font(12), ui::secondary()));
    close_ = new QPushButton(L(QStringLiteral("닫기"), QStringLiteral("Close")));
    close_->setObjectName(QStringLiteral("closeTrash"));
    close_->setFlat(true);
    close_->setFont(ui::font(13));
    close_->setAutoDefault(false);
    close_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 4px 10px; }"));
    ui::setTextColor(close_, ui::secondary());
    stack->addWidget(close_, 0, Qt::AlignHCenter);

    connect(open_, &QPushButton::clicked, this, &TrashSheet::openTrashRequested);
    // The sheet closes first, so this window-modal dialog no longer blocks its parent when the
    // receiver of the signal puts its own question.
    connect(empty_, &QPushButton::clicked, this, [this] {
        close();
        emit emptyRequested();
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    // Wider where the two buttons' words need it (German, Russian).
    const QMargins margins = stack->contentsMargins();
    // With margins of 30 on each side, buttons up to 340 wide fit the usual 400; a row needing 380
    // makes the sheet 440.
    setFixedWidth(std::max(sheetWidth, buttons->sizeHint().width() + margins.left() + margins.right()));
    // Comes after the width is fixed, because refresh works out the height for that width.
    refresh();
}

// Defined here because the header only forward-declares ProminentButton, and the conversion to
// QPushButton needs the full class.
QPushButton* TrashSheet::emptyButton() const {
    return empty_;
}

// The limit itself counts as content: 999999 bytes reads as empty, 1000000 is formatted as a size.
QString TrashSheet::sizeTextFor(double bytes) {
    return bytes < emptyBelow ? L(QStringLiteral("비어 있음"), QStringLiteral("Empty")) : formatBytes(bytes);
}

// No bytes and no failure puts the sheet back to measuring. A failure takes precedence over any
// bytes passed with it.
void TrashSheet::setMeasurement(std::optional<double> bytes, bool failed) {
    bytes_ = bytes;
    failed_ = failed;
    refresh();
}

void TrashSheet::setOptimizing(bool optimizing) {
    optimizing_ = optimizing;
    refresh();
}

bool TrashSheet::measuring() const {
    return !bytes_ && !failed_;
}

// The label keeps its previous text behind the spinner, so it is not read while measuring.
QString TrashSheet::sizeText() const {
    return measuring() ? QString() : size_->text();
}

void TrashSheet::refresh() {
    if (measuring()) {
        value_->setCurrentIndex(0);
    } else {
        value_->setCurrentIndex(1);
        if (failed_) {
            // An unreadable Trash is not an empty one.
            size_->setFont(ui::font(17, QFont::DemiBold));
            size_->setText(L(QStringLiteral("크기를 재지 못했습니다"), QStringLiteral("Could not measure")));
        } else {
            // The font is set again each time, since an earlier failure may have left the smaller
            // one. Here bytes_ must hold a value: with neither a failure nor a value, measuring()
            // would have been true.
            size_->setFont(ui::font(40, QFont::Bold, true));
            size_->setText(sizeTextFor(*bytes_));
        }
    }
    // A Trash that could not be measured may still hold something: the Trash plan reads it again
    // and says what it found before anything is deleted.
    const bool something = failed_ || (bytes_ && *bytes_ >= emptyBelow);
    // Disabled while measuring, for a Trash below the limit, and during an optimization whatever
    // the size.
    empty_->setEnabled(something && !optimizing_);
    // As tall as the value needs: a line of Chinese or Japanese is taller than the spinner. The
    // layouts would learn of the new text only later, so they are asked again now.
    value_->updateGeometry();
    layout()->activate();
    // The wrapped labels grow taller as the sheet gets narrower, so the height is asked for at the
    // actual width and not taken from the size hint.
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

} // namespace kv
