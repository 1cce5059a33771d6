// SPDX-License-Identifier: Apache-2.0
#include "windows/PreviewControls.h"

#include <QAction>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>

#include <cmath>

#include "engine/Document.h"
#include "windows/PreviewPageView.h"
#include "windows/PreviewWindow.h"

namespace ostrivan::windows {

namespace {

using ZoomMode = PreviewPageView::ZoomMode;

// One row of the zoom box. The text is both what the box shows and what applyZoomText()
// recognises; percent counts with ZoomMode::Percent alone, as setZoomMode() ignores it for the two
// fit modes.
struct ZoomChoice {
    const char* text;
    ZoomMode mode;
    int percent;
};
// The row number doubles as the index in the zoom box, in the submenu of addZoomMenu() and in
// update(), so the order here is the order everywhere. Each fit mode needs its row: update() reads
// the table at the row it found for that mode.
const ZoomChoice kZoomChoices[] = {
    {"整页", ZoomMode::WholePage, 100}, {"页宽", ZoomMode::PageWidth, 100}, {"400%", ZoomMode::Percent, 400},
    {"200%", ZoomMode::Percent, 200},   {"150%", ZoomMode::Percent, 150},   {"100%", ZoomMode::Percent, 100},
    {"75%", ZoomMode::Percent, 75},     {"50%", ZoomMode::Percent, 50},     {"25%", ZoomMode::Percent, 25},
};

// The page label is as wide as its text gets for the report's number of digits (five at least),
// so the toolbar's buttons stay in place while the numbers grow.
QString widestPageLabel(int pageCount) {
    // 3 pages give "88888" (five digits at least), 1234567 pages give seven eights; arg() puts
    // them in both places of the text.
    const QString digits(qMax(5, int(QString::number(pageCount).size())), u'8');
    return QStringLiteral("第 %1 页 / 共 %1 页").arg(digits);
}

}  // namespace

// Makes the actions first and the widgets after them, then calls update(), which uses both. No
// view is set yet, so the slots connected here have to cope with a null view_ until setView() is
// called.
PreviewControls::PreviewControls(QWidget* window) : QObject(window), window_(window) {
    // Wraps a step on the view as a slot. view_ is looked up when the action is triggered, not
    // now, so one connection serves whichever view setView() puts in later, and does nothing while
    // there is none.
    auto withView = [this](auto step) {
        return [this, step] {
            if (view_) step(*view_);
        };
    };
    connect(add("firstPage", QStringLiteral("首页"), {Qt::Key_Home, Qt::CTRL | Qt::Key_Home}),
            &QAction::triggered, this, withView([](PreviewPageView& v) { v.goToPage(1); }));
    // No check for the first page is needed: goToPage() bounds the number, so page 1 minus one
    // stays on page 1.
    connect(add("previousPage", QStringLiteral("上一页"), {Qt::Key_PageUp}), &QAction::triggered, this,
            withView([](PreviewPageView& v) { v.goToPage(v.currentPage() - 1); }));
    connect(add("nextPage", QStringLiteral("下一页"), {Qt::Key_PageDown}), &QAction::triggered, this,
            withView([](PreviewPageView& v) { v.goToPage(v.currentPage() + 1); }));
    connect(add("lastPage", QStringLiteral("末页"), {Qt::Key_End, Qt::CTRL | Qt::Key_End}),
            &QAction::triggered, this, withView([](PreviewPageView& v) { v.goToPage(v.pageCount()); }));
    // Ctrl+= is added because "+" is the shifted "=" on many keyboards, and the zoom should not
    // need Shift.
    connect(
        add("zoomIn", QStringLiteral("放大"), {QKeySequence(QKeySequence::ZoomIn), Qt::CTRL | Qt::Key_Equal}),
        &QAction::triggered, this, withView([](PreviewPageView& v) { v.zoomIn(); }));
    connect(add("zoomOut", QStringLiteral("缩小"), {QKeySequence(QKeySequence::ZoomOut)}),
            &QAction::triggered, this, withView([](PreviewPageView& v) { v.zoomOut(); }));
    connect(add("actualSize", QStringLiteral("实际大小"), {Qt::CTRL | Qt::Key_0}), &QAction::triggered, this,
            withView([](PreviewPageView& v) { v.setZoomMode(ZoomMode::Percent, 100); }));
    connect(add("wholePage", QStringLiteral("整页"), {}), &QAction::triggered, this,
            withView([](PreviewPageView& v) { v.setZoomMode(ZoomMode::WholePage); }));
    connect(add("pageWidth", QStringLiteral("页宽"), {}), &QAction::triggered, this,
            withView([](PreviewPageView& v) { v.setZoomMode(ZoomMode::PageWidth); }));
    QAction* continuous = add("continuous", QStringLiteral("连续页"), {});
    continuous->setCheckable(true);
    // Set before the connection below, so this first state does not run the handler; setView()
    // later replaces it with the layout the view really has.
    continuous->setChecked(true);
    continuous->setToolTip(QStringLiteral("页面一页接一页地连续显示;关掉时一次显示一页"));
    // Connected to toggled, so setChecked() in setView() arrives here too. That is harmless, since
    // setPageLayout() returns at once for the layout it already has.
    connect(continuous, &QAction::toggled, this, [this](bool on) {
        if (view_)
            view_->setPageLayout(on ? PreviewPageView::Layout::Continuous
                                    : PreviewPageView::Layout::SinglePage);
    });
    QAction* thumbnails = add("thumbnails", QStringLiteral("缩略图"), {});
    thumbnails->setCheckable(true);
    // Passed on as a signal: nothing in this class shows or hides the strip itself.
    connect(thumbnails, &QAction::toggled, this, &PreviewControls::thumbnailsToggled);
    connect(add("find", QStringLiteral("查找"), {QKeySequence(QKeySequence::Find)}), &QAction::triggered,
            this, [this] {
                // Focus with the old text selected, so that typing replaces the last search and
                // Return repeats it.
                searchBox_->setFocus(Qt::ShortcutFocusReason);
                searchBox_->selectAll();
            });
    QAction* findNext = add("findNext", QStringLiteral("查找下一个"), {QKeySequence(Qt::Key_F3)});
    // Repeats the search with what the box holds now; with an empty box find() returns before any
    // signal is sent.
    connect(findNext, &QAction::triggered, this, [this] { find(searchBox_->text()); });
    QAction* findPrevious =
        add("findPrevious", QStringLiteral("查找上一个"), {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    connect(findPrevious, &QAction::triggered, this, [this] { find(searchBox_->text(), true); });
    // Paging and searching on the toolbar as arrows (the menu and the tooltip say them in words),
    // so the toolbar fits a window of its default width.
    const struct {
        const char* name;
        QStyle::StandardPixmap icon;
    } kIcons[] = {{"firstPage", QStyle::SP_MediaSkipBackward}, {"previousPage", QStyle::SP_ArrowLeft},
                  {"nextPage", QStyle::SP_ArrowRight},         {"lastPage", QStyle::SP_MediaSkipForward},
                  {"findPrevious", QStyle::SP_ArrowUp},        {"findNext", QStyle::SP_ArrowDown}};
    // action() gives nullptr for an unknown name, so every name in kIcons must have been added
    // above this loop.
    for (const auto& icon : kIcons)
        action(icon.name)->setIcon(window->style()->standardIcon(icon.icon, nullptr, window));
    // The tool button takes this short text, while the menu keeps the full one.
    continuous->setIconText(QStringLiteral("连续"));

    pageBox_ = new QLineEdit(window);
    pageBox_->setObjectName(QStringLiteral("goToPage"));
    // A line edit with a validator holds back returnPressed until its text is acceptable, so
    // Return in an empty box does nothing. 0 is let through for the jump to the first page, and
    // eight digits still fit an int.
    pageBox_->setValidator(new QIntValidator(0, 99999999, pageBox_));
    // Room for six digits whatever the toolbar's width: a page number is never shown cut.
    pageBox_->setFixedWidth(pageBox_->fontMetrics().horizontalAdvance(QStringLiteral("888888")) + 16);
    pageBox_->setAlignment(Qt::AlignRight);
    pageBox_->setToolTip(QStringLiteral("转到页(输入页码后按回车)"));
    // Keys go to the pages, not the page box, when the window opens.
    pageBox_->setFocusPolicy(Qt::ClickFocus);
    connect(pageBox_, &QLineEdit::returnPressed, this, [this] {
        if (!view_) return;
        // A number past the end goes to the last page, 0 to the first; the box then shows where.
        view_->goToPage(pageBox_->text().toInt());
        // Written here because update() leaves a focused box alone while the page stays the same:
        // 999 typed on the last page of 12 changes no page, yet the box must read 12 again.
        pageBox_->setText(view_->currentPage() > 0 ? QString::number(view_->currentPage()) : QString());
        pageBox_->selectAll();
    });
    pageLabel_ = new QLabel(window);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    pageLabel_->setContentsMargins(6, 0, 6, 0);
    pageLabel_->setAlignment(Qt::AlignCenter);
    // Starts at the five-digit width; update() widens it once a report needs more digits.
    pageLabel_->setFixedWidth(pageLabel_->fontMetrics().horizontalAdvance(widestPageLabel(0)) + 16);

    zoomBox_ = new QComboBox(window);
    zoomBox_->setObjectName(QStringLiteral("zoom"));
    zoomBox_->setEditable(true);
    // Return would otherwise add the typed text as an item, and the items would no longer match
    // the rows of kZoomChoices.
    zoomBox_->setInsertPolicy(QComboBox::NoInsert);
    zoomBox_->setToolTip(QStringLiteral("显示比例:选一项,或输入百分数后按回车"));
    zoomBox_->setMinimumContentsLength(9);
    zoomBox_->setFocusPolicy(Qt::ClickFocus);
    for (const ZoomChoice& choice : kZoomChoices) zoomBox_->addItem(QString::fromUtf8(choice.text));
    // A typed number is the percentage typed: completing "15" to the choice "150%" would zoom
    // ten times further than asked.
    zoomBox_->setCompleter(nullptr);
    // update() is called here as well as on zoomChanged: going from 100% to a page width that
    // works out to the same zoom sends no zoomChanged, but the box must now name the other mode.
    connect(zoomBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(std::size(kZoomChoices)) && view_)
            view_->setZoomMode(kZoomChoices[index].mode, kZoomChoices[index].percent);
        update();
    });
    connect(zoomBox_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { applyZoomText(zoomBox_->currentText()); });

    searchBox_ = new QLineEdit(window);
    searchBox_->setObjectName(QStringLiteral("searchText"));
    searchBox_->setPlaceholderText(QStringLiteral("查找文字 (Ctrl+F)"));
    searchBox_->setMinimumWidth(searchBox_->fontMetrics().horizontalAdvance(searchBox_->placeholderText()) +
                                32);
    // Equal minimum and maximum fix the width, so the toolbar neither squeezes nor stretches the
    // box.
    searchBox_->setMaximumWidth(searchBox_->minimumWidth());
    searchBox_->setClearButtonEnabled(true);
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] { find(searchBox_->text()); });
    update();
}

PreviewControls::~PreviewControls() = default;

// Makes one command and registers it twice: with window_, so that its keys work there, and in
// actions_, where action() finds it by name. Names must be unique, as the first match wins. The
// action is a child of this object and is deleted with it.
QAction* PreviewControls::add(const char* name, const QString& text,
                              std::initializer_list<QKeySequence> keys) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(QList<QKeySequence>(keys));
    // The keys act while the focus is in window_ or one of its children, so two previews in one
    // program do not compete for them.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The tooltip names the first key of the list; an action without keys keeps the tooltip Qt
    // derives from its text.
    if (!action->shortcuts().isEmpty())
        action->setToolTip(
            QStringLiteral("%1 (%2)").arg(text, action->shortcut().toString(QKeySequence::NativeText)));
    window_->addAction(action);
    actions_.push_back(action);
    return action;
}

// Searches by object name in the order of adding; nullptr when there is no such command.
QAction* PreviewControls::action(const char* name) const {
    for (QAction* a : actions_)
        if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
}

// Moves the controls to another view. The old view's connections are cut first, so it can no
// longer cause an update(), and view_ is replaced before the layout action is set, because that
// action's handler writes to view_. The view is not owned and has to stay alive while it is set
// here.
void PreviewControls::setView(PreviewPageView* view, const PreviewPages* pages) {
    for (const auto& c : viewConnections_) disconnect(c);
    viewConnections_.clear();
    view_ = view;
    setPages(pages);
    if (view_) {
        viewConnections_.push_back(
            connect(view_, &PreviewPageView::currentPageChanged, this, [this] { update(); }));
        viewConnections_.push_back(connect(view_, &PreviewPageView::zoomChanged, this, [this] { update(); }));
        action("continuous")->setChecked(view_->pageLayout() == PreviewPageView::Layout::Continuous);
    }
    update();
}

void PreviewControls::setPages(const PreviewPages* pages) {
    // Without pages the finder gets a count of zero and an empty PageAt, so a null pointer is a
    // valid argument.
    finder_.setPages(pages ? pages->pageCount : 0, pages ? pages->pageAt : engine::PageAt());
}

void PreviewControls::addZoomMenu(QMenu* menu) {
    QMenu* zoom = menu->addMenu(QStringLiteral("缩放"));
    for (int i = 0; i < int(std::size(kZoomChoices)); ++i)
        zoom->addAction(QString::fromUtf8(kZoomChoices[i].text), this, [this, i] {
            // setCurrentIndex() does not send activated, which stands for a choice by the user.
            // Sending it by hand runs the same handler as a pick in the box itself.
            zoomBox_->setCurrentIndex(i);
            emit zoomBox_->activated(i);
        });
    zoom->addSeparator();
    for (const char* name : {"zoomIn", "zoomOut", "actualSize"}) zoom->addAction(action(name));
}

// Reads what was typed in the zoom box: first a fit mode by the start of the text, then a
// percentage. The box reads out a fit mode as "整页 63%", so matching the start lets Return on that
// readout mean the mode and not the number.
void PreviewControls::applyZoomText(const QString& text) {
    if (!view_) return;
    const QString t = text.trimmed();
    for (const ZoomChoice& choice : kZoomChoices)
        if (choice.mode != ZoomMode::Percent && t.startsWith(QString::fromUtf8(choice.text))) {
            view_->setZoomMode(choice.mode);
            return update();
        }
    // "120", "120%", "120 %": that percentage, within what the view offers; the box then reads
    // out the zoom it got (10 % for a typed 9), and anything else typed gives way to it too.
    const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("^(\\d{1,4})\\s*%?$")).match(t);
    // Five digits or more do not match and leave the zoom as it is; up to four are brought within
    // the limits by setZoomMode().
    if (number.hasMatch()) view_->setZoomMode(ZoomMode::Percent, number.captured(1).toInt());
    // Forgetting the last readout makes update() see a difference and overwrite the box although
    // it has the focus.
    shownZoom_.clear();
    update();
    zoomBox_->lineEdit()->selectAll();
}

// Every search goes through here, from the box, the keys or a caller. The text is copied to the
// box so that F3 repeats it. A miss still sends searched, with page 0, while a missing view or an
// empty text sends nothing.
bool PreviewControls::find(const QString& text, bool backwards) {
    if (!view_ || text.isEmpty()) return false;
    if (searchBox_->text() != text) searchBox_->setText(text);
    // The view counts pages from 1 and the finder from 0: on page 3 the search gets index 2.
    const TextFinder::Place place = finder_.find(text, view_->currentPage() - 1, backwards);
    const bool found = place.page >= 0;
    // On a miss the page is negative, and setHighlight() then removes the mark of the search
    // before. It must run before showHighlight(), which scrolls to the stored mark.
    view_->setHighlight(place.page, finder_.boxMm(place));
    if (found) view_->showHighlight();
    emit searched(text, found, found ? place.page + 1 : 0);
    update();
    return found;
}

// Copies the view's state to the widgets and actions, and can be called at any time. The two boxes
// are spared while someone types in them, which is why the last readouts are remembered.
void PreviewControls::update() {
    const int page = view_ ? view_->currentPage() : 0;
    const int count = view_ ? view_->pageCount() : 0;
    pageLabel_->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(count));
    const int labelWidth = pageLabel_->fontMetrics().horizontalAdvance(widestPageLabel(count)) + 16;
    // Set when the number of digits calls for it, sparing the toolbar a new layout on each page
    // change.
    if (labelWidth != pageLabel_->width()) pageLabel_->setFixedWidth(labelWidth);
    // A number being typed stays until the page changes some other way (a thumbnail, a key).
    if (!pageBox_->hasFocus() || page != shownPage_)
        pageBox_->setText(page > 0 ? QString::number(page) : QString());
    shownPage_ = page;
    // On page 1 of 12 the two backward commands are off, on page 12 the two forward ones; with 0
    // of 0 both comparisons fail and all four are off.
    action("firstPage")->setEnabled(page > 1);
    action("previousPage")->setEnabled(page > 1);
    action("nextPage")->setEnabled(page < count);
    action("lastPage")->setEnabled(page < count);
    const bool zoomable = view_ && count > 0;
    for (const char* name : {"zoomIn", "zoomOut", "actualSize", "wholePage", "pageWidth"})
        action(name)->setEnabled(zoomable);
    action("findNext")->setEnabled(count > 0);
    action("findPrevious")->setEnabled(count > 0);
    if (!view_) return;
    const int shown = int(std::lround(view_->zoom() * 100));
    // A percentage needs a row with the same number: 125%, a step of zoomIn(), has none, so index
    // stays -1 and the box gets just the readout. A fit mode finds its row by mode alone.
    int index = -1;
    for (int i = 0; i < int(std::size(kZoomChoices)); ++i)
        if (kZoomChoices[i].mode == view_->zoomMode() &&
            (view_->zoomMode() != ZoomMode::Percent || kZoomChoices[i].percent == view_->zoomPercent()))
            index = i;
    // Writing the state back must not go out as a change made by the user.
    const QSignalBlocker quiet(zoomBox_);
    if (index >= 0) zoomBox_->setCurrentIndex(index);
    // The box reads out the zoom shown, also when the page fits the window.
    const QString readout =
        view_->zoomMode() == ZoomMode::Percent
            ? QStringLiteral("%1%").arg(shown)
            : QStringLiteral("%1 %2%").arg(QString::fromUtf8(kZoomChoices[index].text)).arg(shown);
    // So does a zoom being typed, until the zoom changes some other way.
    if (!zoomBox_->lineEdit()->hasFocus() || readout != shownZoom_) zoomBox_->setEditText(readout);
    shownZoom_ = readout;
}

}  // namespace ostrivan::windows
