-- The laboratory's sections and exam catalogue, loaded when the databases are created.
-- Numeric exams carry their unit and normal range (RefLow/RefHigh, shown as
-- ReferenceRange); exams read as text have none.

INSERT INTO tbLabSection (SectionCode, SectionName) VALUES
    ('HEMA', 'HEMATOLOGY'),
    ('CHEM', 'CLINICAL CHEMISTRY'),
    ('CM', 'CLINICAL MICROSCOPY'),
    ('SERO', 'SEROLOGY'),
    ('MICRO', 'MICROBIOLOGY'),
    ('BB', 'BLOOD BANK');

INSERT INTO tbLabExam (ExamCode, ExamName, SectionCode, Specimen, Unit, RefLow, RefHigh, ReferenceRange) VALUES
    ('HGB', 'HEMOGLOBIN', 'HEMA', 'WHOLE BLOOD (EDTA)', 'g/L', 120, 160, '120 - 160'),
    ('HCT', 'HEMATOCRIT', 'HEMA', 'WHOLE BLOOD (EDTA)', 'L/L', 0.37, 0.47, '0.37 - 0.47'),
    ('WBC', 'WHITE BLOOD CELL COUNT', 'HEMA', 'WHOLE BLOOD (EDTA)', 'x10^9/L', 5.0, 10.0, '5.0 - 10.0'),
    ('PLT', 'PLATELET COUNT', 'HEMA', 'WHOLE BLOOD (EDTA)', 'x10^9/L', 150, 400, '150 - 400'),
    ('ESR', 'ERYTHROCYTE SEDIMENTATION RATE', 'HEMA', 'WHOLE BLOOD (EDTA)', 'mm/hr', 0, 20, '0 - 20'),
    ('FBS', 'FASTING BLOOD SUGAR', 'CHEM', 'SERUM', 'mmol/L', 3.9, 6.1, '3.9 - 6.1'),
    ('BUN', 'BLOOD UREA NITROGEN', 'CHEM', 'SERUM', 'mmol/L', 2.5, 6.4, '2.5 - 6.4'),
    ('CREA', 'CREATININE', 'CHEM', 'SERUM', 'umol/L', 53, 115, '53 - 115'),
    ('CHOL', 'TOTAL CHOLESTEROL', 'CHEM', 'SERUM', 'mmol/L', 0, 5.2, '0 - 5.2'),
    ('TRIG', 'TRIGLYCERIDES', 'CHEM', 'SERUM', 'mmol/L', 0, 1.7, '0 - 1.7'),
    ('ALT', 'SGPT (ALT)', 'CHEM', 'SERUM', 'U/L', 0, 40, '0 - 40'),
    ('NA', 'SODIUM', 'CHEM', 'SERUM', 'mmol/L', 135, 145, '135 - 145'),
    ('K', 'POTASSIUM', 'CHEM', 'SERUM', 'mmol/L', 3.5, 5.1, '3.5 - 5.1'),
    ('URIC', 'URIC ACID', 'CHEM', 'SERUM', 'umol/L', 208, 428, '208 - 428'),
    ('UA', 'URINALYSIS', 'CM', 'URINE', NULL, NULL, NULL, NULL),
    ('FECA', 'FECALYSIS', 'CM', 'STOOL', NULL, NULL, NULL, NULL),
    ('PT', 'PREGNANCY TEST', 'CM', 'URINE', NULL, NULL, NULL, 'NEGATIVE'),
    ('HBSAG', 'HEPATITIS B SURFACE ANTIGEN', 'SERO', 'SERUM', NULL, NULL, NULL, 'NONREACTIVE'),
    ('NS1', 'DENGUE NS1 ANTIGEN', 'SERO', 'SERUM', NULL, NULL, NULL, 'NEGATIVE'),
    ('TYPH', 'TYPHIDOT', 'SERO', 'SERUM', NULL, NULL, NULL, 'NEGATIVE'),
    ('GS', 'GRAM STAIN', 'MICRO', 'SWAB', NULL, NULL, NULL, NULL),
    ('CS', 'CULTURE AND SENSITIVITY', 'MICRO', 'SWAB', NULL, NULL, NULL, NULL),
    ('ABORH', 'ABO AND RH TYPING', 'BB', 'WHOLE BLOOD (EDTA)', NULL, NULL, NULL, NULL);
