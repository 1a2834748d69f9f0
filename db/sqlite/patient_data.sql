-- Patient_Data: the hospital's patient registry as the laboratory sees it.
-- Attached by the program as `Patient_Data`. Dates are ISO 8601 text.

PRAGMA journal_mode = WAL;

-- The hospital's own identity: one row, read at start-up.
CREATE TABLE tbHospitalInfo (
    Company       TEXT,
    address1      TEXT,
    Title         TEXT,
    TinNo         TEXT,
    mtsservername TEXT
);

-- One row per person the hospital has registered. Names are kept in upper case, as the
-- hospital stores them. LastNameKey is the last name upper-cased with full Unicode case
-- mapping (Ñ, É, ...) by whoever writes the row; the last-name searches range over it.
CREATE TABLE tbPatient (
    HospNum     TEXT PRIMARY KEY,
    LastName    TEXT NOT NULL,
    FirstName   TEXT,
    MiddleName  TEXT,
    LastNameKey TEXT NOT NULL,
    Sex         TEXT CHECK (Sex IN ('M', 'F')),
    BirthDate   TEXT,
    CivilStatus TEXT,
    HouseStreet TEXT,
    Barangay    TEXT,
    ZipCode     TEXT,
    Province    TEXT
) WITHOUT ROWID;

-- In-patient admissions. Admission numbers are digits only.
CREATE TABLE tbAdmission (
    AdmNum        TEXT PRIMARY KEY CHECK (AdmNum <> '' AND AdmNum NOT GLOB '*[^0-9]*'),
    HospNum       TEXT NOT NULL REFERENCES tbPatient (HospNum),
    AdmissionDate TEXT NOT NULL,
    DischargeDate TEXT,
    RoomID        TEXT,
    RoomClass     TEXT,
    Physician     TEXT
) WITHOUT ROWID;

-- Out-patient visits. Cash visits (IsCash = 1) have visit numbers beginning with T (some
-- also ending in C, regular patients on cash basis) and belong to patients whose hospital
-- numbers contain a T; regular visits never begin with T.
CREATE TABLE tbOutPatientVisit (
    VisitNum  TEXT PRIMARY KEY,
    HospNum   TEXT NOT NULL REFERENCES tbPatient (HospNum),
    VisitDate TEXT NOT NULL,
    IsCash    INTEGER NOT NULL CHECK (IsCash = (substr(VisitNum, 1, 1) = 'T')),
    Physician TEXT
) WITHOUT ROWID;
