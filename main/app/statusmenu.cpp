/*
 * Builds and refreshes a QMenu from a MenuModel. Headers and text rows become widget actions
 * holding fixed-size views made here, while commands become plain actions that pass their command
 * and tag to one handler. Setting a model clears the menu and refills it. Updating swaps the views
 * row by row while the menu is visible and its row count matches the new model, and falls back to
 * setting otherwise.
 */
#include "app/statusmenu.h"

#include "dashboard/scoregauge.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>
#include <cmath>

namespace kv {
namespace {

constexpr int headerHeight = 58;
constexpr int barWidth = 234;
constexpr int barHeight = 10;
constexpr int textWidth = 234;

// The colour comes from the widget's own palette at 60 % opacity, so dimmed text follows a light
// or dark theme; it is read once, when the view is made.
QColor secondaryOf(const QWidget* w) {
    QColor c = w->palette().color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

void setColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Frames are given in the view's own coordinates with y going up from the bottom edge.
QRect fromBottom(int x, int y, int w, int h, int viewHeight) {
    // Qt's y grows downwards, so the frame is flipped: y 14 with height 10 in a view 58 high gives
    // a top edge of 58 - 14 - 10 = 34.
    return QRect(x, viewHeight - y - h, w, h);
}

// A header is put together from its score, as its entry's text is not used; in other entries "R&D"
// becomes "R&&D", which a menu shows as "R&D".
QString fallbackText(const MenuEntry& e) {
    if (e.kind == MenuEntry::header)
        return ScoreGauge::bandLabel(e.score) + QStringLiteral(" · ") + QString::number(e.score) +
               QStringLiteral(" / 100");
    // An action's text reads "&" as a mnemonic mark; app names may hold one.
    QString text = e.text;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The track fills rect, but the coloured part is sized from h and w, so callers pass the same size
// in both. The painter's state is saved and restored, so pen, brush and antialiasing do not leak
// into the caller's drawing.
void drawScoreBar(QPainter& p, int score, const QRectF& rect, double h, double w) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Half the height as the corner radius makes the ends round: a bar 10 high gets a radius of 5.
    const double r = h * 0.5;
    p.setBrush(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.35f));
    p.drawRoundedRect(rect, r, r);
    const Rgb c = scoreBarColor(score);
    p.setBrush(QColor::fromRgbF(float(c.r), float(c.g), float(c.b)));
    p.drawRoundedRect(QRectF(rect.x(), rect.y(), scoreBarFillWidth(score, h, w), h), r, r);
    p.restore();
}

QWidget* makeHeaderView(int score, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setFixedSize(menuViewWidth, headerHeight);

    auto* band = new QLabel(ScoreGauge::bandLabel(score), view);
    band->setTextFormat(Qt::PlainText);
    band->setFont(systemFont(15, QFont::Bold));
    band->setGeometry(fromBottom(18, 32, 130, 20, headerHeight));

    // Both runs are our own texts (a number and " / 100"), so rich text is safe here.
    auto* value = new QLabel(view);
    value->setTextFormat(Qt::RichText);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QColor dim = secondaryOf(view);
    value->setText(QStringLiteral("<span style=\"font-size:17px; font-weight:700;\">%1</span>"
                                  "<span style=\"font-size:11px; color:%2;\"> / 100</span>")
                       .arg(score)
                       .arg(dim.name(QColor::HexArgb)));
    QFont digits = systemFont(17, QFont::Bold);
    digits.setStyleHint(QFont::Monospace);
    // The font must be set before the size hint is read below, since the band's room depends on
    // the measured width of the score.
    value->setFont(digits);
    value->setGeometry(fromBottom(130, 30, 122, 22, headerHeight));
    // The band text may run on under the score's frame as far as the score's digits leave room
    // (the fonts here are wider than the frame was drawn for); beyond that it is elided.
    const int bandRoom = 252 - 18 - value->sizeHint().width() - 8;
    // The band's frame starts 130 wide and only ever grows: a score 70 wide leaves 226 - 70 = 156,
    // while one 100 wide leaves 126 and the frame stays at 130.
    if (bandRoom > 130) band->setGeometry(fromBottom(18, 32, bandRoom, 20, headerHeight));
    // Eliding comes last because it needs the final font and the final frame width.
    band->setText(QFontMetrics(band->font()).elidedText(band->text(), Qt::ElideRight, band->width()));

    auto* bar = new QLabel(view);
    const qreal dpr = view->devicePixelRatioF();
    // The pixmap is allocated in device pixels and painted in logical ones, which keeps it sharp:
    // at a ratio of 2 it holds 468 x 20 pixels and still covers 234 x 10.
    QPixmap pixmap(QSize(barWidth, barHeight) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter p(&pixmap);
        drawScoreBar(p, score, QRectF(0, 0, barWidth, barHeight), barHeight, barWidth);
    }
    bar->setPixmap(pixmap);
    bar->setGeometry(fromBottom(18, 14, barWidth, barHeight, headerHeight));
    bar->setObjectName(QStringLiteral("scoreBar"));
    band->setObjectName(QStringLiteral("band"));
    value->setObjectName(QStringLiteral("score"));
    return view;
}

QWidget* makeTextRowView(const QString& text, bool secondary, QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* label = new QLabel(view);
    label->setObjectName(QStringLiteral("text"));
    label->setTextFormat(Qt::PlainText); // process and app names come from outside
    label->setWordWrap(true);
    label->setText(text);
    label->setFont(systemFont(12, secondary ? QFont::Normal : QFont::Medium));
    if (secondary) setColor(label, secondaryOf(view));
    // The height depends on text, font and word wrap, so all three are set before this; a text
    // needing 30 pixels gives a view 36 high, with 3 above and 3 below.
    const int height = static_cast<int>(std::ceil(label->heightForWidth(textWidth)));
    label->setGeometry(18, 3, textWidth, height);
    view->setFixedSize(menuViewWidth, height + 6);
    return view;
}

StatusMenu::StatusMenu(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), menu_(new QMenu) {
    connect(menu_, &QMenu::aboutToShow, this, &StatusMenu::aboutToShow);
}

StatusMenu::~StatusMenu() {
    // The menu was created without a parent, because a QObject that is no widget cannot own one,
    // so it is deleted here.
    delete menu_;
}

// Works on whichever menu it is given, so submenus are filled by the same code, to whatever depth
// the entries nest.
void StatusMenu::fill(QMenu* menu, const QList<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
        case MenuEntry::separator:
            menu->addSeparator();
            break;
        case MenuEntry::header:
        case MenuEntry::textRow: {
            auto* action = new QWidgetAction(menu);
            action->setDefaultWidget(e.kind == MenuEntry::header ? makeHeaderView(e.score)
                                                                 : makeTextRowView(e.text, e.secondary));
            // Menus exported to the desktop (D-Bus) cannot show views; they show this text.
            action->setText(fallbackText(e));
            menu->addAction(action);
            break;
        }
        case MenuEntry::command: {
            QAction* action = menu->addAction(e.title);
            action->setData(e.tag);
            if (e.key == QLatin1String("o")) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
            if (e.key == QLatin1String(",")) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
            // The closure holds copies, since e refers into a model that may be replaced before
            // the action is triggered.
            const MenuCommand command = e.action;
            const int tag = e.tag;
            connect(action, &QAction::triggered, this, [this, command, tag] {
                if (handler_) handler_(command, tag);
            });
            if (!e.submenu.isEmpty()) {
                auto* sub = new QMenu(menu);
                fill(sub, e.submenu);
                action->setMenu(sub);
            }
            break;
        }
        }
    }
}

void StatusMenu::setModel(const MenuModel& model) {
    model_ = model;
    menu_->clear();
    fill(menu_, model_.entries);
}

void StatusMenu::updateModel(const MenuModel& model) {
    const QList<QAction*> actions = menu_->actions();
    // Rows are matched by position alone, so a different number of rows forces a refill, as does a
    // hidden menu, where nothing on screen can be disturbed.
    if (!menu_->isVisible() || actions.size() != model.entries.size()) {
        setModel(model);
        return;
    }
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const MenuEntry& e = model.entries[i];
        auto* action = qobject_cast<QWidgetAction*>(actions[i]);
        if (!action || (e.kind != MenuEntry::header && e.kind != MenuEntry::textRow)) {
            if (e.kind == MenuEntry::command) actions[i]->setText(e.title);
            continue;
        }
        // A widget action shows its default widget; a new one replaces the old view.
        QWidget* view =
            e.kind == MenuEntry::header ? makeHeaderView(e.score) : makeTextRowView(e.text, e.secondary);
        auto* replacement = new QWidgetAction(menu_);
        replacement->setDefaultWidget(view);
        replacement->setText(fallbackText(e));
        // Inserting before the old action and then removing it keeps the row's place. The loop
        // walks a list taken beforehand, so its indexes stay valid while the menu changes.
        menu_->insertAction(action, replacement);
        menu_->removeAction(action);
        // Deletion waits for the event loop, as the old view may still be handling an event in the
        // open menu.
        action->deleteLater();
    }
    model_ = model;
    // New text may wrap to another height, so the open menu is sized again once all rows are
    // swapped.
    menu_->adjustSize();
}

} // namespace kv
