#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// One reader object (an annotation, note, bookmark or highlight) or one
// queued learning-record statement. Every field is a text; a new record holds
// the empty text in each, and a null QString stands for an absent value
// (printed "(null)"). strJSON carries the object's whole JSON text.
struct DataObjectReaderVO
{
    QString title = empty();
    QString visibility = empty();
    QString transactionId = empty();
    QString content_id = empty(); // the product id
    QString type_id = empty();    // kind of object, an integer in decimal
    QString object_id = empty();  // place in the product
    QString userName = empty();   // the owner's user name
    QString strJSON = empty();
    QString creationDate = empty();
    QString modifyDate = empty();
    QString action = empty();
    QString isDirty = empty(); // "false": not yet confirmed by the server
    QString tinCanType = empty();
    QString data = empty();
    QString coord_x = empty();
    QString coord_y = empty();
    QString body_text = empty();
    QString tenant = empty();
    QString index = empty();
    QString pageTitle = empty();
    QString href = empty();
    QString date = empty();
    QString path = empty();
    QString color = empty();
    QString style = empty();
    QString cfi = empty();
    QString type = empty();
    QString src = empty();
    QString corvelUserId = empty();
    QString corvexStatusId = empty();
    QString corvelSharedByFullName = empty();

    // 31 lines "label :: value"; an absent value prints "(null)". Printed
    // whole it holds the object's text: log ids, not descriptions.
    QString description() const;
    // Sets strJSON to the compact JSON object of the valid fields (the texts
    // unchanged; "type" from type when valid, else from tinCanType; "id"
    // beside "transactionId").
    void setJsonData();

    static QString empty() { return QStringLiteral(""); }
};

namespace ReaderObjectText {

// The text form of a JSON value: a text unchanged, a whole number in decimal
// (3.0 gives "3"), another number in its shortest decimal form, true and false
// "1" and "0", null "(null)", an array or object its compact JSON text.
QString textForm(const QJsonValue &value);
// As textForm, "(null)" for a key the object does not hold.
QString textOf(const QJsonObject &object, const QString &key);
// The integer the value stands for: a number cut toward zero, true 1, a text
// its leading decimal integer (blanks and one sign allowed); 0 for anything
// else. In decimal, without a point.
QString integerText(const QJsonValue &value);
// The object as compact JSON text (UTF-8), every value of its own type.
QString compactJson(const QJsonObject &object);

} // namespace ReaderObjectText
