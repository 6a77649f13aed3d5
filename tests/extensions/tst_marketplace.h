/*
 * Declares a QtTest class whose slots share one Account and one token string, both filled by
 * initTestCase before the others run.
 */
#pragma once

#include <QObject>

#include <memory>

namespace quenli::testing {
struct Account;
}

class TestMarketplace : public QObject {
    Q_OBJECT

public:
    TestMarketplace();
    ~TestMarketplace() override;

private slots:
    void initTestCase();
    void queryForms_data();
    void queryForms();
    void votesAndAuthor();
    void resultKeptPerQuery();

private:
    std::unique_ptr<quenli::testing::Account> m_user;
    QString m_token;
};
