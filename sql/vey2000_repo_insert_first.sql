-- VEY Lumetra: first rows of the central readers repository (run after vey2000_repo.sql).
-- The repository is accepted by the program only when PARAM 11 holds the library schema version.

INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES (11, 227, '');
GO
