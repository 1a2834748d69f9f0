-- Indexes of Laboratory, one for every search the procedures and views make. Kept apart
-- from the tables so that a bulk load can drop them and build them once at its end.

CREATE INDEX IF NOT EXISTS ix_tbLabRequest_AdmNum ON tbLabRequest (AdmNum, RequestDate);
CREATE INDEX IF NOT EXISTS ix_tbLabRequest_HospNum ON tbLabRequest (HospNum);
CREATE INDEX IF NOT EXISTS ix_tbLabRequest_ORNumber ON tbLabRequest (ORNumber);
CREATE INDEX IF NOT EXISTS ix_tbLabRequestDetail_CSNumber ON tbLabRequestDetail (CSNumber);
CREATE INDEX IF NOT EXISTS ix_tbCrossmatchRequest_AdmNum ON tbCrossmatchRequest (AdmNum);
CREATE INDEX IF NOT EXISTS ix_tbCrossmatchRequest_CSNumber ON tbCrossmatchRequest (CSNumber);
CREATE INDEX IF NOT EXISTS ix_tbCrossmatchRequest_HospNum ON tbCrossmatchRequest (HospNum);
CREATE INDEX IF NOT EXISTS ix_tbLabRequestForm_EmployeeCode ON tbLabRequestForm (EmployeeCode);
