#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class AboutBox;
}

// The About box: logo, maker and year, author and a link to the maker's web address.
// One instance lives as long as the program; closing it only hides it.
class AboutBox : public QWidget {
    Q_OBJECT
  public:
    using Opener = std::function<void(const QUrl&)>;

    // `opener` hands an address to the user's browser; its outcome is not looked at.
    explicit AboutBox(QWidget* parent = nullptr, Opener opener = {});
    ~AboutBox() override;

    void linkClicked();
    void okClicked();

    // Shows the box and brings it to the front, where it was when it was last hidden.
    void showBox();

    // The address the link opens, held apart from the label that shows it.
    static QUrl address();
    // A configured address written without a scheme ("host.example.org") is a web
    // address: the opener is handed a complete one.
    static QUrl linkAddress(const QString& configured);

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    std::unique_ptr<Ui::AboutBox> ui_;
    Opener opener_;
    std::optional<QPoint> keptPosition_;
};
