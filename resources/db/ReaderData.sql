-- The ready-made reader database shipped in the application bundle and
-- copied into the reader data folder ("0000000000000001.db") when it is
-- missing. The start-up migration treats user_version 2000 as current.

-- Reader objects (annotations, notes, bookmarks, highlights), one row per
-- Transaction_ID; isDirty "false" marks a local change not yet sent.
CREATE TABLE ProductInformation (
    Transaction_ID TEXT,
    Login_ID TEXT,
    ProductID TEXT,
    Page_Num TEXT,
    Product_Data_Type TEXT,
    Product_Data TEXT,
    CreatedDate TEXT,
    LastModified TEXT,
    Action TEXT,
    isDirty TEXT
);

-- Learning-record statements waiting to be sent.
CREATE TABLE ProductTinCanInformation (
    TinCanType TEXT DEFAULT null,
    Transaction_ID TEXT,
    TinCanObject TEXT
);

-- Assignments as the reader page keeps them.
CREATE TABLE AssignmentDetails (
    AssignmentID TEXT,
    LoginID TEXT,
    ContentID TEXT,
    AssignmentData TEXT,
    ModifiedDate TEXT,
    SyncStatus TEXT DEFAULT null,
    DueStatus TEXT DEFAULT 0,
    TeacherProfileImageAdded TEXT DEFAULT null,
    TeacherProfileImagePath TEXT DEFAULT null,
    TeacherFirstName TEXT DEFAULT null,
    TeacherUserName TEXT DEFAULT null
);

-- A user's objects of one product and kind; the look-up by id.
CREATE INDEX ProductInformation_Owner ON ProductInformation(Login_ID, ProductID, Product_Data_Type);
CREATE INDEX ProductInformation_Transaction ON ProductInformation(Transaction_ID);
CREATE INDEX ProductTinCanInformation_Transaction ON ProductTinCanInformation(Transaction_ID);

PRAGMA user_version = 2000;
