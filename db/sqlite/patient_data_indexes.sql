-- Indexes of Patient_Data, one for every search the procedures make. Kept apart from the
-- tables so that a bulk load can drop them and build them once at its end. Each also holds
-- the columns the patient list shows (or the joins need), so that a search returning many
-- patients reads them from the index and never visits the table row by row.

CREATE INDEX IF NOT EXISTS ix_tbPatient_LastNameKey
    ON tbPatient (LastNameKey, HospNum, LastName, FirstName, MiddleName);
CREATE INDEX IF NOT EXISTS ix_tbAdmission_HospNum ON tbAdmission (HospNum, AdmNum);
CREATE INDEX IF NOT EXISTS ix_tbOutPatientVisit_HospNum
    ON tbOutPatientVisit (HospNum, VisitNum, IsCash);
