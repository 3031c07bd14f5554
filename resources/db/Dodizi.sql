-- The ready-made product database shipped in the application bundle and
-- copied into the data folder on first use. The start-up migration treats
-- user_version 2000 as current.

CREATE TABLE Products (
    ProductId TEXT DEFAULT '',
    ProductType TEXT DEFAULT '',
    RenderMetaData TEXT DEFAULT '',
    Title TEXT DEFAULT '',
    ISBN13 TEXT DEFAULT '',
    ReadingLevel TEXT DEFAULT '',
    GridThumbnailPath TEXT DEFAULT '',
    ListThumbnailPath TEXT DEFAULT '',
    isThumbnailDownloaded TEXT DEFAULT '',
    isProductDownloaded TEXT DEFAULT '',
    ProductServerPath TEXT DEFAULT '',
    Downloaded TEXT DEFAULT '',
    TotalSize TEXT DEFAULT '',
    Author TEXT DEFAULT '',
    isArchived TEXT DEFAULT '',
    TotalContent TEXT DEFAULT '',
    ModifiedDate DATE,
    ReadingLevelAsDigit INTEGER DEFAULT 0,
    isProductExtracted TEXT DEFAULT '',
    ProductOrder INTEGER DEFAULT 0,
    ContentVersion TEXT DEFAULT '',
    NewContentVersion TEXT DEFAULT '',
    ForceUpdate TEXT DEFAULT '',
    description TEXT DEFAULT '',
    keywords TEXT DEFAULT '',
    ReaderThemeId TEXT DEFAULT '',
    ReaderThemeVersion TEXT DEFAULT '',
    isAvlToTeachers TEXT DEFAULT '',
    thumbnailVersion TEXT DEFAULT NULL,
    launchToolId TEXT DEFAULT '',
    launchToolType TEXT DEFAULT '',
    folder TEXT DEFAULT NULL,
    parent TEXT DEFAULT NULL
);

CREATE TABLE ProductFilters (
    ProductId TEXT DEFAULT '',
    grade TEXT DEFAULT '',
    subjects TEXT DEFAULT '',
    readinglevel TEXT DEFAULT '',
    theme TEXT DEFAULT '',
    dralevel TEXT DEFAULT '',
    readingearly TEXT DEFAULT '',
    readingguided TEXT DEFAULT '',
    contentgroup TEXT DEFAULT '',
    popularcat TEXT DEFAULT '',
    productmetalanguage TEXT DEFAULT NULL,
    productmetapublisher TEXT DEFAULT NULL
);

CREATE TABLE PurchasedProducts (
    ProductId TEXT DEFAULT '',
    PurchaseDate TEXT DEFAULT ''
);

CREATE TABLE Product_Collection (
    PRODUCT_COLLECTION_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    COLLECTION_NAME TEXT,
    LAST_UPDATED TEXT,
    PRODUCT_ID TEXT
);

CREATE TABLE Reader_Types (
    Reader_Name TEXT UNIQUE,
    Reader_Version REAL DEFAULT 0,
    Reader_Version_Update TEXT DEFAULT ''
);

CREATE TABLE ReaderTheme (
    ReaderThemeId TEXT DEFAULT '',
    ReaderThemeVersion TEXT DEFAULT ''
);

CREATE TABLE User_Notifications (
    NotificationID TEXT DEFAULT '',
    NotificationTitle TEXT DEFAULT '',
    NotificationType TEXT DEFAULT '',
    NotificationDescription TEXT DEFAULT '',
    NotificationCreatorUserName TEXT DEFAULT '',
    NotificationIsRead TEXT DEFAULT '',
    NotificationCreatedDate TEXT DEFAULT '',
    NotificationGroup TEXT DEFAULT '',
    NotificationCategory TEXT DEFAULT '',
    NotificationTypeID TEXT DEFAULT '',
    NotificationTypeTitle TEXT DEFAULT '',
    NotificationTypeDescription TEXT DEFAULT '',
    EntityID TEXT DEFAULT '',
    EntityTitle TEXT DEFAULT '',
    EntityAuthor TEXT DEFAULT '',
    EntityDescription TEXT DEFAULT '',
    EntityType TEXT DEFAULT '',
    ActionURL TEXT DEFAULT '',
    ActionName TEXT DEFAULT '',
    EntityObjectID TEXT DEFAULT '',
    NotificationMessage TEXT DEFAULT ''
);

-- Lookups by product id, and the facet filters of the bookshelf query (each
-- facet index also carries the id, so a filter never touches the table).
-- A facet row fills one facet column and leaves the others empty, so each
-- facet index holds only the rows that have a value in its column: storing a
-- product then writes one facet index per facet instead of all of them. The
-- bookshelf query states "column <> ''" beside its IN list to use them.
-- One row per notification id (the insert ignores a stored id).
CREATE UNIQUE INDEX IF NOT EXISTS User_Notifications_NotificationID ON User_Notifications(NotificationID);
CREATE INDEX IF NOT EXISTS Products_ProductId ON Products(ProductId);
CREATE INDEX IF NOT EXISTS ProductFilters_ProductId ON ProductFilters(ProductId);
CREATE INDEX IF NOT EXISTS ProductFilters_grade_set ON ProductFilters(grade, ProductId) WHERE grade <> '';
CREATE INDEX IF NOT EXISTS ProductFilters_subjects_set ON ProductFilters(subjects, ProductId) WHERE subjects <> '';
CREATE INDEX IF NOT EXISTS ProductFilters_readinglevel_set ON ProductFilters(readinglevel, ProductId) WHERE readinglevel <> '';
CREATE INDEX IF NOT EXISTS ProductFilters_theme_set ON ProductFilters(theme, ProductId) WHERE theme <> '';
CREATE INDEX IF NOT EXISTS ProductFilters_dralevel_set ON ProductFilters(dralevel, ProductId) WHERE dralevel <> '';
CREATE INDEX IF NOT EXISTS ProductFilters_readingearly_set ON ProductFilters(readingearly, ProductId) WHERE readingearly <> '';
CREATE INDEX IF NOT EXISTS ProductFilters_readingguided_set ON ProductFilters(readingguided, ProductId) WHERE readingguided <> '';
CREATE INDEX IF NOT EXISTS ProductFilters_contentgroup_set ON ProductFilters(contentgroup, ProductId) WHERE contentgroup <> '';
CREATE INDEX IF NOT EXISTS ProductFilters_popularcat_set ON ProductFilters(popularcat, ProductId) WHERE popularcat <> '';
CREATE INDEX IF NOT EXISTS ProductFilters_productmetalanguage_set ON ProductFilters(productmetalanguage, ProductId) WHERE productmetalanguage <> '';
CREATE INDEX IF NOT EXISTS ProductFilters_productmetapublisher_set ON ProductFilters(productmetapublisher, ProductId) WHERE productmetapublisher <> '';

PRAGMA user_version = 2000;
