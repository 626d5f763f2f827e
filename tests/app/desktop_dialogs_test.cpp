// The desktop's own dialogs as the program opens them (the real seam, not the
// recording one): under a Chinese locale Qt's message boxes, file and font
// dialogs speak Chinese; the file dialogs start in the document's folder,
// else at home; the font dialog opens on the memo's font as it is drawn.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app_fixture.h"

namespace {

using tessaline::testing::AppFixture;
using tessaline::testing::Cp;

// The texts of the buttons, without their "&" marks.
QStringList ButtonTexts(const QList<QAbstractButton*>& buttons) {
  QStringList texts;
  for (QAbstractButton* b : buttons) texts << b->text().remove(QLatin1Char('&'));
  return texts;
}

class DesktopDialogsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    recording_ = tessaline::InstallSeam(tessaline::MakeDesktopSeam());
  }
  void TearDown() override {
    tessaline::InstallSeam(std::move(recording_));
    tessaline::Application->UseDialogTranslations(std::string());  // the environment's again
    AppFixture::TearDown();
  }

  // Runs `look` on the next modal dialog once it is shown, then closes it
  // (cancelled). A dialog that never comes fails the test instead of hanging.
  template <class Dialog>
  void WhenShown(std::function<void(Dialog*)> look) {
    auto* timer = new QTimer(qApp);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, look, until] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* dialog = qobject_cast<Dialog*>(modal);
      if (dialog == nullptr || !dialog->isVisible()) {
        if (std::chrono::steady_clock::now() < until) return;
        ADD_FAILURE() << "no dialog was shown";
        if (modal != nullptr) modal->close();
      } else {
        look(dialog);
        dialog->reject();
      }
      timer->stop();
      timer->deleteLater();
    });
    timer->start(5);
  }

  void OpenFromCommandLine(const std::string& path) {
    form->OpenCommandLineFile({path});
    tessaline::Application->ProcessAllMessages();
    ASSERT_EQ(form->fileDir->Text(), path);
  }

 private:
  std::unique_ptr<tessaline::SystemSeam> recording_;
};

TEST_F(DesktopDialogsTest, MessageBoxButtonsAreChineseUnderZhCn) {
  ASSERT_TRUE(tessaline::Application->UseDialogTranslations("zh_CN"));
  QStringList buttons;
  QString text;
  WhenShown<QMessageBox>([&](QMessageBox* box) {
    buttons = ButtonTexts(box->buttons());
    text = box->text();
  });
  form->btnOK->Click();  // a blank document: the refusal's box
  EXPECT_EQ(text, QStringLiteral("内容不能为空！"));
  EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});

  // A locale Qt has no translations for: Qt's English.
  EXPECT_FALSE(tessaline::Application->UseDialogTranslations("C"));
  WhenShown<QMessageBox>([&](QMessageBox* box) { buttons = ButtonTexts(box->buttons()); });
  form->btnOK->Click();
  EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
}

TEST_F(DesktopDialogsTest, OpenDialogIsChineseAndStartsInTheDocumentsFolder) {
  ASSERT_TRUE(tessaline::Application->UseDialogTranslations("zh_CN"));
  WriteFileBytes(TempPath("doc.txt"), "x\n");
  OpenFromCommandLine(TempPath("doc.txt"));
  QString folder;
  QStringList buttons;
  QStringList filters;
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    folder = dialog->directory().absolutePath();
    filters = dialog->nameFilters();
    if (auto* box = dialog->findChild<QDialogButtonBox*>()) buttons = ButtonTexts(box->buttons());
  });
  form->Buttonopentxt->Click();
  EXPECT_EQ(folder, QDir(QString::fromStdString(TempDir())).absolutePath());
  // Each type as the program describes it, its patterns not repeated.
  EXPECT_EQ(filters, (QStringList{QStringLiteral("文本文件(*.txt)"), QStringLiteral("SQL文件(*.sql)"),
                                  QStringLiteral("全部文件(*.*)")}));
  EXPECT_TRUE(buttons.contains(QStringLiteral("打开(O)"))) << buttons.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(QLatin1Char(',')).toStdString();
}

// Without a document the open and the save dialog start at home, never in
// the folder the program was started from.
TEST_F(DesktopDialogsTest, WithoutADocumentTheDialogsStartAtHome) {
  QStringList folders;
  auto look = [&](QFileDialog* dialog) { folders << dialog->directory().absolutePath(); };
  WhenShown<QFileDialog>(look);
  form->Buttonopentxt->Click();
  SetMemoText("text\r\n");
  WhenShown<QFileDialog>(look);
  form->btnOK->Click();
  const QString home = QDir::homePath();
  EXPECT_EQ(folders, (QStringList{home, home}));
}

// The save dialogs never ask about an existing file themselves (the program
// asks once its extension rule has made the final name, so the user is not
// asked twice); the program's question is a box of 是 and 否, 否 the default,
// that Esc does not answer (as on Windows): only a choice does.
TEST_F(DesktopDialogsTest, TheReplaceQuestionIsAskedOnceWithNoAsTheDefault) {
  SetMemoText("text\r\n");
  bool dialogConfirms = true;
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    dialogConfirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
  });
  form->btnOK->Click();
  EXPECT_FALSE(dialogConfirms);

  QStringList buttons;
  QString defaultButton;
  bool openAfterEscape = false;
  WhenShown<QMessageBox>([&](QMessageBox* box) {
    buttons = ButtonTexts(box->buttons());
    if (box->defaultButton() != nullptr) defaultButton = box->defaultButton()->text();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &escape);
    openAfterEscape = box->isVisible();
  });
  const unsigned flags = tessaline::MB_YESNO | tessaline::MB_ICONWARNING | tessaline::MB_DEFBUTTON2;
  const int answer = tessaline::MessageBox(form, Cp("a.txt 已存在。要替换它吗？"), Cp("确认另存为"), flags);
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("是"), QStringLiteral("否")}));
  EXPECT_EQ(defaultButton, QStringLiteral("否"));
  EXPECT_TRUE(openAfterEscape);
  EXPECT_EQ(answer, tessaline::IDCANCEL);  // closed by the test without a choice

  // A click answers.
  WhenShown<QMessageBox>([](QMessageBox* box) {
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == QStringLiteral("否")) button->click();
    }
  });
  EXPECT_EQ(tessaline::MessageBox(form, "x", "x", flags), tessaline::IDNO);
}

// The font dialog opens on the memo's font as it is drawn (its stand-in
// family, not the dialog's default), with Chinese buttons.
TEST_F(DesktopDialogsTest, FontDialogOpensOnTheMemosDrawnFont) {
  ASSERT_TRUE(tessaline::Application->UseDialogTranslations("zh_CN"));
  QString family;
  bool bold = true;
  QStringList buttons;
  WhenShown<QFontDialog>([&](QFontDialog* dialog) {
    family = dialog->currentFont().family();
    bold = dialog->currentFont().bold();
    if (auto* box = dialog->findChild<QDialogButtonBox*>()) buttons = ButtonTexts(box->buttons());
  });
  tessaline::RunHandler([this] { form->N9Click(form->N9); });
  EXPECT_EQ(family, QStringLiteral("Noto Sans Mono CJK SC"));
  EXPECT_FALSE(bold);
  EXPECT_TRUE(buttons.contains(QStringLiteral("确定"))) << buttons.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(form->mFile->Font().Name, Cp("黑体"));  // cancelled: unchanged
}

}  // namespace
