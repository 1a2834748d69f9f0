/*
 * Keeps the test data as one SQL script and offers a single function that runs it on a connection.
 * The script consists of INSERT statements alone, so the tables, the exam list and the section
 * names it relies on must already be in the database. It fills the Patient_Data tables first and
 * the Laboratory tables after them, so a patient or encounter is in place before a request names
 * it. The expected lists in tst_database.cpp are read off these rows, so a changed or added row
 * usually means changing expectations there too.
 */
#pragma once

// A small hand-made laboratory: every case the procedures tell apart, and nothing else.
//
// Patients                      encounters (requests)
//  000000001 DELA CRUZ, JUAN     adm 1001 (5001 HEMA no results, 5002 CHEM all resulted),
//                                adm 1002 (5003 one result); crossmatch XM001 on 1001
//  000000002 PEÑA, NIÑO          adm 1003 (5004 printed once); nulls in most columns
//  000000003 PEÑAFLOR, MARÍA     adm 1004 (5005: HBSAG re-printed, NS1 resulted)
//  000000004T SANTOS, ANA        cash visits T0001 (5006), T0002C (5007); crossmatch XM002
//  000000005 SANTOS, PEDRO       regular visit OP0001 (5008)
//  000000006 ÁLVAREZ, JOSÉ       adm 1006, never sent to the laboratory
//  000000007 O'BRIEN, MARY       regular visit OP0007 (5009)

#include "Connection.h"

namespace labtest {

// The rows hang together by plain numbers. AdmNum in tbLabRequest and tbCrossmatchRequest holds
// either an admission number such as 1001 or a visit number such as T0001. RequestDetailID ties an
// exam to its result: detail 10 (HBSAG) has no row in tbLabResult and so is still open, while
// detail 11 (NS1) has one. PrintCount 0, 1 and 2 are the starting points for the print states N, Y
// and D. A doubled apostrophe, as in O''BRIEN, stores a single one. The tests name details 1, 2
// and 4 directly, so keep these IDs on the same exams.
inline const char* const kFixtureSql = R"SQL(
INSERT INTO Patient_Data.tbHospitalInfo (Company, address1, Title, TinNo, mtsservername)
VALUES ('STO. NIÑO MEDICAL CENTER', '1 MABINI ST., NAGA CITY', NULL, '111-222-333', 'MTS01');

INSERT INTO Patient_Data.tbPatient (HospNum, LastName, FirstName, MiddleName, LastNameKey, Sex,
    BirthDate, CivilStatus, HouseStreet, Barangay, ZipCode, Province) VALUES
 ('000000001', 'DELA CRUZ', 'JUAN', 'SANTOS', 'DELA CRUZ', 'M', '1980-05-15', 'MARRIED',
  '12 RIZAL ST.', 'POBLACION', '4103', 'IMUS, CAVITE'),
 ('000000002', 'PEÑA', 'NIÑO', NULL, 'PEÑA', 'M', NULL, NULL, NULL, NULL, NULL, NULL),
 ('000000003', 'PEÑAFLOR', 'MARÍA', 'REYES', 'PEÑAFLOR', 'F', '2001-12-31', 'SINGLE',
  '3 LUNA ST.', 'SAN ROQUE', '4400', 'NAGA CITY'),
 ('000000004T', 'SANTOS', 'ANA', 'CRUZ', 'SANTOS', 'F', '1990-01-01', 'SINGLE',
  '4 BURGOS ST.', 'PARIAN', '1000', 'MANILA'),
 ('000000005', 'SANTOS', 'PEDRO', 'GARCIA', 'SANTOS', 'M', '1975-07-07', 'WIDOWED',
  '5 ACACIA LANE', 'SAN JOSE', '1100', 'QUEZON CITY'),
 ('000000006', 'ÁLVAREZ', 'JOSÉ', NULL, 'ÁLVAREZ', 'M', '1960-02-29', 'MARRIED',
  NULL, NULL, NULL, NULL),
 ('000000007', 'O''BRIEN', 'MARY', NULL, 'O''BRIEN', 'F', '1985-03-03', 'MARRIED',
  '7 NARRA ST.', 'POBLACION', '6000', 'CEBU CITY');

INSERT INTO Patient_Data.tbAdmission (AdmNum, HospNum, AdmissionDate, DischargeDate, RoomID,
    RoomClass, Physician) VALUES
 ('1001', '000000001', '2024-03-01 07:00:00', NULL, '301', 'PRIVATE', 'DR. MARIA SANTOS'),
 ('1002', '000000001', '2023-01-09 10:00:00', '2023-01-12 10:00:00', '210', 'WARD', 'DR. JOSÉ REYES'),
 ('1003', '000000002', '2024-02-01 08:00:00', NULL, '115', 'WARD', NULL),
 ('1004', '000000003', '2024-02-02 08:00:00', NULL, '402', 'SUITE', 'DR. NIÑO PEÑA'),
 ('1006', '000000006', '2024-02-03 08:00:00', NULL, '403', 'SUITE', 'DR. NIÑO PEÑA');

INSERT INTO Patient_Data.tbOutPatientVisit (VisitNum, HospNum, VisitDate, IsCash, Physician) VALUES
 ('T0001', '000000004T', '2024-04-01 09:00:00', 1, 'DR. ERNESTO TAN'),
 ('T0002C', '000000004T', '2024-04-05 09:00:00', 1, NULL),
 ('OP0001', '000000005', '2024-04-02 09:00:00', 0, 'DR. PATRICIA LIM'),
 ('OP0007', '000000007', '2024-04-03 09:00:00', 0, 'DR. PATRICIA LIM');

INSERT INTO Laboratory.tbLabRequest (CSNumber, AdmNum, HospNum, PatientName, ORNumber,
    RequestDate, SectionCode, Physician, DialysisCode, TransplantCode) VALUES
 ('5001', '1001', '000000001', 'DELA CRUZ, JUAN SANTOS', NULL, '2024-03-01 08:00:00', 'HEMA', 'DR. MARIA SANTOS', 1, 0),
 ('5002', '1001', '000000001', 'DELA CRUZ, JUAN SANTOS', NULL, '2024-03-02 09:30:00', 'CHEM', 'DR. MARIA SANTOS', 2, 1),
 ('5003', '1002', '000000001', 'DELA CRUZ, JUAN SANTOS', NULL, '2023-01-10 06:15:00', 'HEMA', 'DR. JOSÉ REYES', 0, 0),
 ('5004', '1003', '000000002', 'PEÑA, NIÑO', 'OR777', '2024-02-01 09:00:00', 'CM', NULL, 0, 0),
 ('5005', '1004', '000000003', 'PEÑAFLOR, MARÍA REYES', NULL, '2024-02-02 09:00:00', 'SERO', 'DR. NIÑO PEÑA', 0, 0),
 ('5006', 'T0001', '000000004T', 'SANTOS, ANA CRUZ', 'OR1001', '2024-04-01 09:10:00', 'HEMA', 'DR. ERNESTO TAN', 0, 0),
 ('5007', 'T0002C', '000000004T', 'SANTOS, ANA CRUZ', 'OR1002', '2024-04-05 09:10:00', 'CHEM', NULL, 0, 0),
 ('5008', 'OP0001', '000000005', 'SANTOS, PEDRO GARCIA', NULL, '2024-04-02 09:10:00', 'CM', 'DR. PATRICIA LIM', 0, 0),
 ('5009', 'OP0007', '000000007', 'O''BRIEN, MARY', 'OR1003', '2024-04-03 09:10:00', 'HEMA', 'DR. PATRICIA LIM', 0, 0);

INSERT INTO Laboratory.tbLabRequestDetail (RequestDetailID, CSNumber, ExamCode, Priority,
    Remarks, PrintCount) VALUES
 (1, '5001', 'HGB', 'ROUTINE', NULL, 0),
 (2, '5001', 'WBC', 'STAT', 'FASTING', 0),
 (3, '5001', 'PLT', 'ROUTINE', NULL, 0),
 (4, '5002', 'FBS', 'ROUTINE', 'FASTING', 1),
 (5, '5002', 'NA', 'ROUTINE', NULL, 1),
 (6, '5002', 'K', 'ROUTINE', NULL, 1),
 (7, '5003', 'HGB', 'ROUTINE', NULL, 1),
 (8, '5004', 'UA', 'ROUTINE', NULL, 1),
 (9, '5004', 'FECA', 'ROUTINE', NULL, 1),
 (10, '5005', 'HBSAG', 'STAT', NULL, 2),
 (11, '5005', 'NS1', 'STAT', NULL, 2),
 (12, '5006', 'HGB', 'ROUTINE', NULL, 0),
 (13, '5007', 'FBS', 'ROUTINE', NULL, 0),
 (14, '5008', 'UA', 'ROUTINE', NULL, 0),
 (15, '5009', 'HGB', 'ROUTINE', NULL, 0);

INSERT INTO Laboratory.tbLabResult (RequestDetailID, Result, Unit, ReferenceRange, Flag,
    ResultDate, PerformedBy) VALUES
 (4, '7.2', 'mmol/L', '3.9 - 6.1', 'H', '2024-03-02 11:00:00', 'M. SANTOS, RMT'),
 (5, '130', 'mmol/L', '135 - 145', 'L', '2024-03-02 11:00:00', 'M. SANTOS, RMT'),
 (6, '4.0', 'mmol/L', '3.5 - 5.1', NULL, '2024-03-02 11:00:00', 'M. SANTOS, RMT'),
 (7, '140', 'g/L', '120 - 160', NULL, '2023-01-10 08:00:00', 'A. PEÑA, RMT'),
 (11, 'NEGATIVE', NULL, 'NEGATIVE', NULL, '2024-02-02 12:00:00', 'A. PEÑA, RMT');

INSERT INTO Laboratory.tbCrossmatchRequest (RequestNum, CSNumber, AdmNum, HospNum, PatientName,
    RequestDate, BloodGroup, Component, Physician) VALUES
 ('XM001', '6001', '1001', '000000001', 'DELA CRUZ, JUAN SANTOS', '2024-03-01 10:00:00', 'O+', 'PACKED RED BLOOD CELLS', 'DR. MARIA SANTOS'),
 ('XM002', '6002', 'T0001', '000000004T', 'SANTOS, ANA CRUZ', '2024-04-01 10:00:00', 'A+', 'WHOLE BLOOD', NULL);

INSERT INTO Laboratory.tbCrossmatchUnit (RequestNum, UnitNumber, DonorNumber, DonorBloodGroup,
    Result, PerformedBy, CrossmatchDate) VALUES
 ('XM001', 'U001', 'D001', 'O+', 'COMPATIBLE', 'K. TAN, RMT', '2024-03-01 12:00:00'),
 ('XM001', 'U002', 'D002', 'O+', 'INCOMPATIBLE', 'K. TAN, RMT', '2024-03-01 12:30:00'),
 ('XM002', 'U003', 'D003', 'A+', NULL, NULL, NULL);
)SQL";

// Meant to run once on a fresh database, as init() does for each case; a second run would offer
// the same patient, admission and charge slip numbers again. Being inline, the function and the
// script can be included from several source files without clashing at link time.
inline void insertFixture(lab::Connection& c) {
    // The script holds names such as PEÑA and ÁLVAREZ as UTF-8 bytes, so it has to be decoded as
    // UTF-8. Read as Latin-1, the two bytes of Ñ would become two characters and the searches for
    // peña would find nothing. The whole script goes over in one call, so execute() has to run
    // several statements from one text.
    c.execute(QString::fromUtf8(kFixtureSql));
}

} // namespace labtest
