// Construction, layout, menu, About entry and data exchange of the main window.
#include "app/window/CHoardexDlg.h"

#include "app/dialogs/CAboutDlg.h"
#include "app/dialogs/Prompts.h"
#include "app/follow/FollowController.h"
#include "app/model/CItemTreeModel.h"
#include "app/session/Profile.h"
#include "app/table/ValueTableController.h"
#include "app/text/Cp1251.h"
#include "app/widgets/CLoreView.h"
#include "app/widgets/DialogUnits.h"
#include "app/widgets/Legible.h"
#include "app/work/LongWork.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#ifdef Q_OS_WIN
#include "base/WindowsApi.h"
#endif

namespace {
// The window's size in dialog units, below the menu bar.
constexpr int kClientWidth = 584;
constexpr int kClientHeight = 321;
#ifdef Q_OS_WIN
// Windows uses the low four bits of a system command's identifier itself, so they are zero here,
// and nativeEvent masks them off before it compares.
constexpr UINT kAboutCommand = 0x0010;
#endif

QLabel* makeLabel(QWidget* parent, const QString& text, const QString& name, const QRect& at,
                  std::optional<Qt::TextElideMode> elide = std::nullopt) {
    QLabel* label = elide ? new ElidingLabel(*elide, parent) : new QLabel(parent);
    label->setText(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    // A font wider than the one the layout was drawn for must not cut a fixed caption.
    QRect rect = at;
    if (!text.isEmpty())
        rect.setWidth(std::max(at.width(), label->sizeHint().width()));
    label->setGeometry(rect);
    return label;
}
} // namespace

// The icons are compiled into this static library; naming them keeps the linker from dropping them.
static void initResources() {
    // The macro declares a function of the global namespace and does not work inside another one,
    // which is why this function stands outside the unnamed namespace.
    Q_INIT_RESOURCE(hoardex);
}

CHoardexDlg::CHoardexDlg(IPrompts& prompts, const Profile& profile, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_profile(profile), m_runner(this, prompts),
      m_session(prompts, m_runner, m_statusLine) {
    initResources();
    setObjectName(QStringLiteral("CHoardexDlg"));
    setWindowTitle(QStringLiteral("Hoardex"));
    setAcceptDrops(true);
    // Fixed size: a caption with system menu, minimise and close, but no maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_hIcon.addFile(QStringLiteral(":/icons/hoardex-16.png"), QSize(16, 16));
    m_hIcon.addFile(QStringLiteral(":/icons/hoardex-32.png"), QSize(32, 32));
    m_hIcon.addFile(QStringLiteral(":/icons/hoardex-48.png"), QSize(48, 48));
    m_strDefaultDb = m_profile.readDefaultDb();
    // The rooms in the order they need each other: the controls, the presenter over the pane and the tree, the
    // controllers over the presenter and the session, and the menus over the controllers.
    buildControls();
    connect(&m_session, &DatabaseSession::databaseLoaded, this, &CHoardexDlg::FillTree);
    connect(&m_session, &DatabaseSession::databaseLoaded, this, &CHoardexDlg::showShape);
    m_followController = new FollowController(context());
    m_valueTable = new ValueTableController(context());
    buildMenu();
}

ControllerContext CHoardexDlg::context() {
    return {*this, m_prompts, m_profile, m_runner, m_session, m_statusLine, *m_presenter};
}

CHoardexDlg::~CHoardexDlg() {
    m_followController->keepPosition();
}

void CHoardexDlg::buildControls() {
    const DialogUnits du(font());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(du.x(kClientWidth), du.y(kClientHeight));
    layout->addWidget(client);

    // Controls in template order, which is also the tab order.
    m_tree = new QTreeView(client);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setGeometry(du.rect(7, 21, 167, 266));
    m_treeModel = new CItemTreeModel(m_tree);
    m_treeModel->setObjectName(QStringLiteral("treeModel"));
    m_tree->setModel(m_treeModel);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setFocusPolicy(Qt::StrongFocus);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setMouseTracking(true); // hover highlight, like a tracking tree

    m_editSearch = new QLineEdit(client);
    m_editSearch->setObjectName(QStringLiteral("editSearch"));
    m_editSearch->setGeometry(du.rect(205, 7, 268, 12));

    m_checkSearchInFound = new QCheckBox(QStringLiteral("Искать в найденном"), client);
    m_checkSearchInFound->setObjectName(QStringLiteral("checkSearchInFound"));
    m_checkSearchInFound->setGeometry(du.rect(475, 7, 85, 10));

    m_buttonSearch = new QPushButton(QStringLiteral(">>"), client);
    m_buttonSearch->setObjectName(QStringLiteral("buttonSearch"));
    m_buttonSearch->setGeometry(du.rect(561, 7, 16, 14));
    m_buttonSearch->setDefault(true);

    m_editText = new CLoreView(client);
    m_editText->setObjectName(QStringLiteral("editText"));
    m_editText->setPlaceholderText(
        QStringLiteral("Здесь будет описание выбранного предмета.\n\n"
                       "Чтобы начать, откройте файл с базой вещей кнопкой «Открыть» или перетащите его в это окно.\n\n"
                       "Кнопкой «База по умолчанию» выберите файл, который будет открываться при каждом запуске."));
    m_editText->setGeometry(du.rect(181, 21, 396, 266));
    // A copy of many hits makes their texts as long work, with its progress and «Отмена».
    m_editText->setLongStep([this](const QString& label, const std::function<void(const hoardex::WorkControl&)>& step) {
        const auto work = m_runner.runStep(label, [&](const hoardex::WorkControl& control) {
            step(control);
            return true;
        });
        if (work.outOfMemory())
            m_runner.reportOutOfMemory();
        return work.result.has_value() && !work.cancelled;
    });

    m_buttonOpen = new QPushButton(QStringLiteral("Открыть"), client);
    m_buttonOpen->setObjectName(QStringLiteral("buttonOpen"));
    m_buttonOpen->setGeometry(du.rect(124, 7, 50, 12));

    m_buttonExit = new QPushButton(QStringLiteral("Выход"), client);
    m_buttonExit->setObjectName(QStringLiteral("buttonExit"));
    m_buttonExit->setGeometry(du.rect(527, 298, 50, 16));

    makeLabel(client, QStringLiteral("Список вещей"), QStringLiteral("labelTree"), du.rect(7, 7, 49, 8));
    makeLabel(client, QStringLiteral("Поиск"), QStringLiteral("labelSearch"), du.rect(181, 7, 21, 8));
    m_status = makeLabel(client, QString(), QStringLiteral("status"), du.rect(7, 306, 282, 8), Qt::ElideRight);
    m_statusLine = StatusLine(m_status);

    m_buttonDefaultDb = new QPushButton(QStringLiteral("База по умолчанию"), client);
    m_buttonDefaultDb->setObjectName(QStringLiteral("buttonDefaultDb"));
    m_buttonDefaultDb->setGeometry(du.rect(7, 287, 142, 14));

    m_defaultDbLabel =
        makeLabel(client, QString(), QStringLiteral("defaultDbLabel"), du.rect(174, 287, 268, 8), Qt::ElideMiddle);

    // Only the search button is the default; the others become it while they have the focus.
    for (QPushButton* b : {m_buttonOpen, m_buttonExit, m_buttonDefaultDb})
        b->setAutoDefault(true);
    QWidget::setTabOrder(m_tree, m_editSearch);
    QWidget::setTabOrder(m_editSearch, m_checkSearchInFound);
    QWidget::setTabOrder(m_checkSearchInFound, m_buttonSearch);
    QWidget::setTabOrder(m_buttonSearch, m_editText);
    QWidget::setTabOrder(m_editText, m_buttonOpen);
    QWidget::setTabOrder(m_buttonOpen, m_buttonExit);
    QWidget::setTabOrder(m_buttonExit, m_buttonDefaultDb);

    m_presenter = new HitsPresenter(*m_editText, *m_treeModel, m_statusLine, this);

    // The current item, not clicks: clicking the item that is already current changes nothing.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                m_runner.runCommand([&] { OnTreeSelChanged(current); });
            });
    connect(m_tree, &QTreeView::expanded, this,
            [this](const QModelIndex& root) { m_runner.runCommand([&] { OnTreeExpanded(root); }); });
    buildCompareMenu();
    connect(m_buttonSearch, &QPushButton::clicked, this, [this] { m_runner.runCommand([this] { OnSearch(); }); });
    connect(m_buttonOpen, &QPushButton::clicked, this, [this] { m_runner.runCommand([this] { OnFileOpen(); }); });
    connect(m_buttonExit, &QPushButton::clicked, this, [this] {
        DoDataExchange(true);
        accept();
    });
    connect(m_buttonDefaultDb, &QPushButton::clicked, this,
            [this] { m_runner.runCommand([this] { OnSetDefaultDb(); }); });
}

void CHoardexDlg::buildMenu() {
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    m_menuBar->setNativeMenuBar(false);
    QMenu* file = m_menuBar->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("menuFile"));
    QAction* open =
        file->addAction(QStringLiteral("Открыть..."), this, [this] { m_runner.runCommand([this] { OnFileOpen(); }); });
    open->setObjectName(QStringLiteral("actionOpen"));
    open->setStatusTip(QStringLiteral("Открыть файл"));
    QAction* add = file->addAction(QStringLiteral("Добавить..."), this,
                                   [this] { m_runner.runCommand([this] { OnAddObjects(); }); });
    add->setObjectName(QStringLiteral("actionAdd"));
    add->setStatusTip(QStringLiteral("Добавить объекты"));
    QAction* import =
        file->addAction(QStringLiteral("Импорт..."), this, [this] { m_runner.runCommand([this] { OnImport(); }); });
    import->setObjectName(QStringLiteral("actionImport"));
    import->setStatusTip(QStringLiteral("Добавить объекты из файла в UTF-8, KOI8-R или 1251"));
    m_followController->buildMenu(file);
    buildShapeMenu(file);
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Выход"), this, [this] { close(); });
    exit->setObjectName(QStringLiteral("actionExit"));
    buildSearchMenu();
    auto* filter = new QAction(QStringLiteral("Отбор по значениям..."), this);
    filter->setObjectName(QStringLiteral("actionFilterByValues"));
    filter->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(filter, &QAction::triggered, this, [this] { m_runner.runCommand([this] { OnFilterByValues(); }); });
    addSearchCommand(filter);
    auto* table = new QAction(QStringLiteral("Таблица значений"), this);
    table->setObjectName(QStringLiteral("actionValueTable"));
    table->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(table, &QAction::triggered, this, [this] { m_runner.runCommand([this] { OnValueTable(); }); });
    addSearchCommand(table);
#ifndef Q_OS_WIN
    // No system menu to extend here: the About entry gets a menu of its own.
    QMenu* help = m_menuBar->addMenu(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("menuAbout"));
    QAction* about = help->addAction(QStringLiteral("&About Hoardex..."), this, [this] { OnAbout(); });
    about->setObjectName(QStringLiteral("actionAbout"));
#endif
    static_cast<QVBoxLayout*>(layout())->setMenuBar(m_menuBar);
    setFixedSize(layout()->totalSizeHint());
}

void CHoardexDlg::OnInitDialog(const QString& startFile) {
    setWindowIcon(m_hIcon);
#ifdef Q_OS_WIN
    if (HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kAboutCommand, L"&About Hoardex...");
    }
#endif
    // Paths are shown with the platform's separators; one stored with forward slashes stays as stored.
    const QString defaultDb = QDir::toNativeSeparators(m_strDefaultDb);
    if (!startFile.isEmpty())
        openDatabaseFile(QDir::toNativeSeparators(startFile));
    else if (!defaultDb.isEmpty() && LoadDatabase(defaultDb))
        m_followController->setLoadedDefaultDb(defaultDb);
    if (!m_strDefaultDb.isEmpty())
        showDefaultDb();
    tellUnwritableProfile();
    m_tree->setFocus();
    m_followController->startAtStart();
}

#ifdef Q_OS_WIN
bool CHoardexDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (eventType == "windows_generic_MSG" && msg->message == WM_SYSCOMMAND &&
        (msg->wParam & 0xFFF0) == kAboutCommand) {
        OnAbout();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif

void CHoardexDlg::OnAbout() {
    CAboutDlg about(m_hIcon, this);
    about.exec();
}

void CHoardexDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) { // help has no content
        event->accept();
        return;
    }
    // An Esc meant for the «Отмена» of work that has just ended does not end the program.
    if (event->key() == Qt::Key_Escape && LongWork::justClosedDialog()) {
        // Accepted without being passed on, since QDialog would take the Esc as a reject and close
        // the window.
        event->accept();
        return;
    }
    // The base class handles the other keys, among them Enter for the default button and Esc to
    // close.
    QDialog::keyPressEvent(event);
}

void CHoardexDlg::DoDataExchange(bool saveAndValidate) {
    if (saveAndValidate)
        m_bSearchInFound = m_checkSearchInFound->isChecked();
    else
        m_checkSearchInFound->setChecked(m_bSearchInFound);
}

bool CHoardexDlg::refuseNul(const QString& text, const QString& message) {
    if (!text.contains(QChar(u'\0')))
        return false;
    m_prompts.messageBox(this, message, QStringLiteral("Внимание"), IPrompts::Icon::Exclamation);
    // True means the text was refused and the user has been told, so the caller only has to stop.
    return true;
}

std::optional<std::string> CHoardexDlg::encodeOrRefuse(const QString& text, const QString& message) {
    QString unencodable;
    // `unencodable` is used only when there is no result; it then fills the %1 of the caller's
    // message. OnAddObjects() answers such a refusal by opening its dialog again with the same
    // text.
    std::optional<std::string> bytes = cp1251::encode(text, &unencodable);
    if (!bytes)
        m_prompts.messageBox(this, message.arg(cp1251::describeCharacter(unencodable)), QStringLiteral("Внимание"),
                             IPrompts::Icon::Exclamation);
    return bytes;
}
