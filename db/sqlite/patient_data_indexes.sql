-- Indexes of Patient_Data, one for every search the procedures make. Kept apart from the
-- tables so that a bulk load can drop them and build them once at its end.

CREATE INDEX IF NOT EXISTS ix_tbPatient_LastNameKey ON tbPatient (LastNameKey);
CREATE INDEX IF NOT EXISTS ix_tbAdmission_HospNum ON tbAdmission (HospNum);
CREATE INDEX IF NOT EXISTS ix_tbOutPatientVisit_HospNum ON tbOutPatientVisit (HospNum);
