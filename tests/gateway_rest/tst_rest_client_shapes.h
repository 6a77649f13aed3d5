/*
 * Keeps one fixture and the ids found in its data as members, so the tests share a gateway and see
 * rows written by earlier ones. Qt Test runs the slots in the order declared here, with
 * initTestCase filling the members first.
 */
#pragma once

#include "rest_fixture.h"

#include <QHash>
#include <QObject>

#include <memory>

/// The client's own requests against the application's schema and demo data,
/// served by the built gateway as the start script runs it.
class TestRestClientShapes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsProfilesAndPeople();
    void readsServerState();
    void readsMessagesAndMarketplace();
    void servesTheDemoPicture();
    void writesAsTheClientDoes();
    void callsProcedures();
    void refusalsSurfaceAsErrors();

private:
    // A default Person has an empty token and acts as the anonymous role.
    struct Person {
        QString id;
        QByteArray token;
    };
    quenli::testing::RestFixture::Reply get(
        const Person &who, const QString &table, const QList<std::pair<QString, QString>> &query, bool single = false);
    quenli::testing::RestFixture::Reply write(const Person &who, const QByteArray &method, const QString &table,
        const QList<std::pair<QString, QString>> &query, const QByteArray &body, const QByteArray &prefer);
    QString lookup(const QString &table, const QString &column, const QString &value);

    std::unique_ptr<quenli::testing::RestFixture> m_fixture;
    // Keyed by username.
    QHash<QString, Person> m_people;
    QString m_lounge;
    QString m_general;
};
