-- Laboratory: requests, exams, results, crossmatches, the request-form staging table, the
-- users, and the procedure catalog. Attached by the program as `Laboratory`.
-- Dates are ISO 8601 text ('YYYY-MM-DD HH:MM' or 'YYYY-MM-DD HH:MM:SS').
--
-- Requests refer to admissions and visits of Patient_Data by number (AdmNum holds either an
-- admission or a visit number). SQLite cannot enforce keys across databases, and a view may
-- not read another database, so a request also keeps the patient's hospital number and name
-- as they were when it was made: the logbook views read them from here.

PRAGMA journal_mode = WAL;

-- The stored procedures. `parameters` lists the parameter names in call order,
-- comma-separated. Each step is one statement referring to the parameters as @Name; a step
-- with a `run_when` expression runs only when that expression (over the parameters) is true.
-- The last statement that returns columns gives the procedure's result.
CREATE TABLE lab_procedures (
    name       TEXT PRIMARY KEY COLLATE NOCASE,
    parameters TEXT
);

CREATE TABLE lab_procedure_steps (
    procedure TEXT COLLATE NOCASE,
    step      INTEGER,
    sql       TEXT,
    run_when  TEXT,
    PRIMARY KEY (procedure, step)
);

-- Users of the program. PasswordHash is an Argon2id hash in libsodium's crypto_pwhash_str
-- form; the password itself is never stored.
CREATE TABLE tbUsers (
    UserID       TEXT PRIMARY KEY COLLATE NOCASE,
    FullName     TEXT,
    Initials     TEXT,
    EmployeeCode TEXT,
    DeptCode     TEXT,
    PasswordHash TEXT
);

CREATE TABLE tbLabSection (
    SectionCode TEXT PRIMARY KEY,
    SectionName TEXT NOT NULL
);

-- The exams the laboratory performs, with the unit and normal range of a numeric result.
CREATE TABLE tbLabExam (
    ExamCode       TEXT PRIMARY KEY,
    ExamName       TEXT NOT NULL,
    SectionCode    TEXT NOT NULL REFERENCES tbLabSection (SectionCode),
    Specimen       TEXT,
    Unit           TEXT,
    RefLow         REAL,
    RefHigh        REAL,
    ReferenceRange TEXT
);

-- A charge slip: one laboratory request of an admission or visit, for one section.
CREATE TABLE tbLabRequest (
    CSNumber       TEXT PRIMARY KEY,
    AdmNum         TEXT NOT NULL,
    HospNum        TEXT NOT NULL,
    PatientName    TEXT,
    ORNumber       TEXT,
    RequestDate    TEXT NOT NULL,
    SectionCode    TEXT NOT NULL REFERENCES tbLabSection (SectionCode),
    Physician      TEXT,
    DialysisCode   INTEGER NOT NULL DEFAULT 0 CHECK (DialysisCode BETWEEN 0 AND 2),
    TransplantCode INTEGER NOT NULL DEFAULT 0 CHECK (TransplantCode BETWEEN 0 AND 1)
) WITHOUT ROWID;

-- The exams asked for on a charge slip. PrintCount counts the request forms printed with
-- this exam: 0 never printed, 1 printed, more than 1 re-printed.
CREATE TABLE tbLabRequestDetail (
    RequestDetailID INTEGER PRIMARY KEY,
    CSNumber        TEXT NOT NULL REFERENCES tbLabRequest (CSNumber),
    ExamCode        TEXT NOT NULL REFERENCES tbLabExam (ExamCode),
    Priority        TEXT NOT NULL DEFAULT 'ROUTINE',
    Remarks         TEXT,
    PrintCount      INTEGER NOT NULL DEFAULT 0 CHECK (PrintCount >= 0)
);

-- The result of one requested exam; an exam without a row here has no result yet.
-- Unit and reference range are those the result was read against; Flag is 'H' above and
-- 'L' below the range, NULL within it or for a result that is not a number.
CREATE TABLE tbLabResult (
    RequestDetailID INTEGER PRIMARY KEY REFERENCES tbLabRequestDetail (RequestDetailID),
    Result          TEXT NOT NULL,
    Unit            TEXT,
    ReferenceRange  TEXT,
    Flag            TEXT CHECK (Flag IN ('H', 'L')),
    ResultDate      TEXT NOT NULL,
    PerformedBy     TEXT
);

-- Blood bank: a crossmatch request and the units crossmatched for it.
CREATE TABLE tbCrossmatchRequest (
    RequestNum  TEXT PRIMARY KEY,
    CSNumber    TEXT,
    AdmNum      TEXT NOT NULL,
    HospNum     TEXT NOT NULL,
    PatientName TEXT,
    RequestDate TEXT NOT NULL,
    BloodGroup  TEXT,
    Component   TEXT,
    Physician   TEXT
) WITHOUT ROWID;

CREATE TABLE tbCrossmatchUnit (
    RequestNum      TEXT NOT NULL REFERENCES tbCrossmatchRequest (RequestNum),
    UnitNumber      TEXT NOT NULL,
    DonorNumber     TEXT,
    DonorBloodGroup TEXT,
    Result          TEXT,
    PerformedBy     TEXT,
    CrossmatchDate  TEXT,
    PRIMARY KEY (RequestNum, UnitNumber)
) WITHOUT ROWID;

-- The request form being printed: the exams one employee saved for the form on screen.
-- PrintCount is the exam's print count after this save (1 first print, more a re-print).
CREATE TABLE tbLabRequestForm (
    EntryID         INTEGER PRIMARY KEY,
    Module          TEXT,
    ExamCode        TEXT,
    RequestDetailID TEXT,
    EmployeeCode    TEXT NOT NULL,
    CSNumber        TEXT,
    DateRequested   TEXT,
    Section         TEXT,
    Priority        TEXT,
    Remarks         TEXT,
    Extra1          TEXT,
    Extra2          TEXT,
    Extra3          TEXT,
    PrintCount      INTEGER,
    SavedAt         TEXT NOT NULL
);

-- A save must name an exam that is on the charge slip; otherwise it fails, and the whole
-- save (with its print count) is undone.
CREATE TRIGGER trLabRequestForm_ExamMustExist
BEFORE INSERT ON tbLabRequestForm
WHEN NEW.PrintCount IS NULL
BEGIN
    SELECT RAISE(ABORT, 'Lab_SaveRequestForm: the exam is not on that charge slip.');
END;

-- --- views read by the report templates -------------------------------------------------

CREATE VIEW vwLogbookPerPatient AS
SELECT r.HospNum                    AS HospNum,
       r.PatientName                AS PatientName,
       r.AdmNum                     AS AdmissionNumber,
       substr(r.RequestDate, 1, 16) AS RequestDate,
       r.CSNumber                   AS CSNumber,
       s.SectionName                AS Section,
       e.ExamName                   AS ExamName,
       res.Result                   AS Result,
       coalesce(res.Unit, e.Unit)   AS Unit,
       coalesce(res.ReferenceRange, e.ReferenceRange) AS ReferenceRange,
       res.Flag                     AS Flag
FROM tbLabRequest r
JOIN tbLabSection s ON s.SectionCode = r.SectionCode
JOIN tbLabRequestDetail d ON d.CSNumber = r.CSNumber
JOIN tbLabExam e ON e.ExamCode = d.ExamCode
LEFT JOIN tbLabResult res ON res.RequestDetailID = d.RequestDetailID;

CREATE VIEW vwCrossmatchLogbook AS
SELECT c.RequestNum                 AS RequestNum,
       substr(c.RequestDate, 1, 16) AS RequestDate,
       c.HospNum                    AS HospNum,
       c.AdmNum                     AS AdmissionNumber,
       c.PatientName                AS PatientName,
       c.BloodGroup                 AS BloodGroup,
       c.Component                  AS Component,
       u.UnitNumber                 AS UnitNumber,
       u.DonorNumber                AS DonorNumber,
       u.DonorBloodGroup            AS DonorBloodGroup,
       u.Result                     AS Result,
       u.PerformedBy                AS PerformedBy,
       substr(u.CrossmatchDate, 1, 16) AS CrossmatchDate
FROM tbCrossmatchRequest c
LEFT JOIN tbCrossmatchUnit u ON u.RequestNum = c.RequestNum;

CREATE VIEW vwRequestFormPrint AS
SELECT f.EmployeeCode  AS EmployeeCode,
       f.CSNumber      AS CSNumber,
       f.ExamCode      AS ExamCode,
       e.ExamName      AS ExamName,
       f.Section       AS Section,
       e.Specimen      AS Specimen,
       f.DateRequested AS RequestDate,
       f.Priority      AS Priority,
       f.Remarks       AS Remarks,
       f.PrintCount    AS PrintCount,
       f.SavedAt       AS SavedAt
FROM tbLabRequestForm f
LEFT JOIN tbLabExam e ON e.ExamCode = f.ExamCode;
